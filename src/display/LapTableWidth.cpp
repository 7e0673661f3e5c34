/*
 * Works out the least pixel width a lap table column needs, measuring every header and cell text
 * in the table font at its size, bold or plain. Digits are measured as the font's widest digit, so
 * no number with that many digits draws wider, and the widest text gets room for the grid line and
 * its clearance.
 */
#include "display/LapTableWidth.h"

#include "core/Speed.h"
#include "core/TimeValue.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <initializer_list>

namespace Display {

int WidestDigitsAdvance(const QFontMetrics& metrics, const UnicodeString& text) {
    // Starting at '0' and taking a digit only when strictly wider, ties keep the lower digit.
    QChar widest = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    // A copy with only its digits swapped: "Spd0" is measured as "Spd" and the widest digit.
    UnicodeString drawn = text;
    for (QChar& c : drawn)
        if (c.isDigit())
            c = widest;
    return metrics.horizontalAdvance(drawn);
}

namespace LapTable {

namespace {

// A grid line takes a pixel at the left of each cell; a text keeps one more clear of each line.
constexpr int GridLineWidth = 1;
constexpr int ClearOfLine = 1;

QFont TableFont(const QFont& panelFont, float size, bool bold) {
    QFont font = panelFont;
    // As the canvas sets it: whole pixels.
    font.setPixelSize(qRound(size));
    font.setBold(bold);
    return font;
}

} // namespace

double LiveDataShare(int tableColumns) {
    // With 6 columns: 2 / 8 = 0.25, two of eight equal shares.
    return 2.0 / (tableColumns + 2);
}

int LeastColumnWidth(const QFont& panelFont) {
    // The digit swap widens these to any value written with as many digits.
    const UnicodeString longestTime = TTimeValue::FromTime(0, 59, 59, 990000).FormatTime(TimePattern());
    const UnicodeString fastestSpeed = TSpeed().SetValue(9999, 1).ToText(1);

    const QFontMetrics header(TableFont(panelFont, HeaderSize, true));
    const QFontMetrics lapTime(TableFont(panelFont, LapTimeSize, true));
    const QFontMetrics cell(TableFont(panelFont, CellSize, true));
    const QFontMetrics note(TableFont(panelFont, CellSize, false));
    // The headers' numbers are single digits.
    const int widest =
        std::max({WidestDigitsAdvance(header, QStringLiteral("Time")),
                  WidestDigitsAdvance(header, QStringLiteral("S0")),
                  WidestDigitsAdvance(header, QStringLiteral("Spd0")),
                  WidestDigitsAdvance(lapTime, longestTime), note.horizontalAdvance(UnfinishedText()),
                  WidestDigitsAdvance(cell, longestTime), WidestDigitsAdvance(cell, fastestSpeed)});
    // A widest text of 60 pixels gives 60 + 1 + 2 = 63.
    return widest + GridLineWidth + 2 * ClearOfLine;
}

} // namespace LapTable

} // namespace Display
