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

static_assert(sizeof(TDbListRow) <= 64, "a row of the key and five numbers is one cache line");

bool TDbListRow::Has(int column) const {
    if (column >= 0 && column < InlineColumns)
        return ((NumberColumns | TextColumns) & Bit(column)) != 0;
    const TCell* cell = FurtherCell(column);
    return cell && !std::holds_alternative<std::monostate>(*cell);
}

UnicodeString TDbListRow::Text(int column) const {
    std::int64_t number = 0;
    if (Number(column, number))
        return UnicodeString::number(number);
    const UnicodeString* text = StoredText(column);
    return text ? *text : UnicodeString();
}

const UnicodeString* TDbListRow::StoredText(int column) const {
    if (column >= 0 && column < InlineColumns)
        return (TextColumns & Bit(column)) != 0 ? More->Texts[static_cast<std::size_t>(column)].get()
                                                : nullptr;
    const TCell* cell = FurtherCell(column);
    const auto* text = cell ? std::get_if<std::unique_ptr<UnicodeString>>(cell) : nullptr;
    return text ? text->get() : nullptr;
}

void TDbListRow::Reserve(int columns) {
    if (columns > InlineColumns)
        Beside().Further.reserve(static_cast<std::size_t>(columns - InlineColumns));
}

TDbListRow::TBeside& TDbListRow::Beside() {
    if (!More)
        More = std::make_unique<TBeside>();
    return *More;
}

const TDbListRow::TCell* TDbListRow::FurtherCell(int column) const {
    if (column < InlineColumns || !More)
        return nullptr;
    const std::size_t further = static_cast<std::size_t>(column - InlineColumns);
    return further < More->Further.size() ? &More->Further[further] : nullptr;
}

TDbListRow::TCell& TDbListRow::FurtherCell(int column) {
    std::vector<TCell>& cells = Beside().Further;
    const std::size_t further = static_cast<std::size_t>(column - InlineColumns);
    if (further >= cells.size())
        cells.resize(further + 1);
    return cells[further];
}

bool TDbListRow::FurtherNumber(int column, std::int64_t& value) const {
    const TCell* cell = FurtherCell(column);
    const auto* number = cell ? std::get_if<std::int64_t>(cell) : nullptr;
    if (!number)
        return false;
    value = *number;
    return true;
}

void TDbListRow::SetFurtherNumber(int column, std::int64_t value) {
    if (column >= InlineColumns)
        FurtherCell(column) = value;
}

void TDbListRow::DropText(int column) {
    More->Texts[static_cast<std::size_t>(column)].reset();
    TextColumns &= static_cast<std::uint8_t>(~Bit(column));
}

void TDbListRow::Set(int column, const UnicodeString& text) {
    if (column < 0)
        return;
    std::int64_t value = 0;
    if (IsPlainNumber(text, value)) {
        SetNumber(column, value);
    } else if (column >= InlineColumns) {
        FurtherCell(column) = std::make_unique<UnicodeString>(text);
    } else {
        Beside().Texts[static_cast<std::size_t>(column)] = std::make_unique<UnicodeString>(text);
        TextColumns |= Bit(column);
        NumberColumns &= static_cast<std::uint8_t>(~Bit(column));
    }
}

void TDbListRow::Clear() {
    NumberColumns = 0;
    TextColumns = 0;
    More.reset();
}

} // namespace RyFile
