#pragma once

#include "platform/Canvas.h"

// The layout that the lap data table and the live data panel share: a black header band, rows
// of 18 px under it, cells of whole-pixel columns with their edges on half pixels, texts
// centred in their cells.
namespace Display::PanelTable {

constexpr TAlphaColor GridColour = 0xFF8E8E8E;
constexpr float HeaderBottom = 22.5f;
constexpr float RowHeight = 18;

// Column c of width w, from top to bottom.
inline TRectF Cell(int column, float w, float top, float bottom) {
    return {0.5f + column * w, top, 0.5f + (column + 1) * w, bottom};
}

// Row i (1-based) of column c.
inline TRectF RowCell(int column, float w, int row) {
    return Cell(column, w, HeaderBottom + RowHeight * (row - 1), HeaderBottom + RowHeight * row);
}

inline TRectF HeaderCell(int column, float w) {
    return Cell(column, w, 0.5f, HeaderBottom);
}

inline void CentredText(TCanvas& canvas, const TRectF& cell, const UnicodeString& text) {
    canvas.FillText(cell, text, false, 1, TTextAlign::Center, TTextAlign::Center);
}

// The header band over the full width, then the grid's stroke.
inline void HeaderBand(TCanvas& canvas, float width) {
    canvas.Fill.Color = 0xFF000000;
    canvas.FillRect({0, 0, width, HeaderBottom}, 1);
    canvas.Stroke.Kind = TBrushKind::Solid;
    canvas.Stroke.Color = GridColour;
    canvas.StrokeThickness = 1;
}

// A vertical grid line at x from the top to the bottom edge, on half pixels.
inline void GridLine(TCanvas& canvas, float x, float height) {
    canvas.DrawLine({x, 0.5f}, {x, height - 0.5f}, 1);
}

} // namespace Display::PanelTable
