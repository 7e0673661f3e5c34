#include "file/DbListRow.h"

#include "core/Numbers.h"

namespace RyFile {

namespace {

// The text is exactly what UnicodeString::number makes of its value: no sign "+", no leading
// zero, no "-0". Only such a text can be kept as a number and given back unchanged.
bool IsPlainNumber(const UnicodeString& text, std::int64_t& value) {
    if (!TryStrToInt64(text, value) || text[0] == u'+')
        return false;
    const qsizetype digits = text[0] == u'-' ? 1 : 0;
    return !(text[digits] == u'0' && (text.size() > digits + 1 || digits == 1));
}

} // namespace

bool TDbListRow::Has(int column) const {
    const TCell* cell = CellAt(column);
    return cell && !std::holds_alternative<std::monostate>(*cell);
}

UnicodeString TDbListRow::Text(int column) const {
    if (!Has(column))
        return {};
    const TCell& cell = *CellAt(column);
    if (const auto* number = std::get_if<std::int64_t>(&cell))
        return UnicodeString::number(*number);
    return *std::get<std::unique_ptr<UnicodeString>>(cell);
}

const UnicodeString* TDbListRow::StoredText(int column) const {
    const TCell* cell = CellAt(column);
    const auto* text = cell ? std::get_if<std::unique_ptr<UnicodeString>>(cell) : nullptr;
    return text ? text->get() : nullptr;
}

void TDbListRow::Reserve(int columns) {
    if (columns > InlineColumns)
        Further.reserve(static_cast<std::size_t>(columns - InlineColumns));
}

TDbListRow::TCell& TDbListRow::FurtherCell(int column) {
    const std::size_t further = static_cast<std::size_t>(column - InlineColumns);
    if (further >= Further.size())
        Further.resize(further + 1);
    return Further[further];
}

void TDbListRow::Set(int column, const UnicodeString& text) {
    if (column < 0)
        return;
    std::int64_t value = 0;
    if (IsPlainNumber(text, value))
        CellFor(column) = value;
    else
        CellFor(column) = std::make_unique<UnicodeString>(text);
}

void TDbListRow::Clear() {
    for (TCell& cell : Inline)
        cell = std::monostate();
    Further.clear();
}

} // namespace RyFile
