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
    return column >= 0 && static_cast<std::size_t>(column) < Cells.size() &&
           !std::holds_alternative<std::monostate>(Cells[static_cast<std::size_t>(column)]);
}

UnicodeString TDbListRow::Text(int column) const {
    if (!Has(column))
        return {};
    const TCell& cell = Cells[static_cast<std::size_t>(column)];
    if (const auto* number = std::get_if<std::int64_t>(&cell))
        return UnicodeString::number(*number);
    return *std::get<std::unique_ptr<UnicodeString>>(cell);
}

bool TDbListRow::Number(int column, std::int64_t& value) const {
    if (column < 0 || static_cast<std::size_t>(column) >= Cells.size())
        return false;
    const auto* number = std::get_if<std::int64_t>(&Cells[static_cast<std::size_t>(column)]);
    if (!number)
        return false;
    value = *number;
    return true;
}

const UnicodeString* TDbListRow::StoredText(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= Cells.size())
        return nullptr;
    const auto* text = std::get_if<std::unique_ptr<UnicodeString>>(&Cells[static_cast<std::size_t>(column)]);
    return text ? text->get() : nullptr;
}

TDbListRow::TCell& TDbListRow::CellFor(int column) {
    if (static_cast<std::size_t>(column) >= Cells.size())
        Cells.resize(static_cast<std::size_t>(column) + 1);
    return Cells[static_cast<std::size_t>(column)];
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

void TDbListRow::SetNumber(int column, std::int64_t value) {
    if (column >= 0)
        CellFor(column) = value;
}

} // namespace RyFile
