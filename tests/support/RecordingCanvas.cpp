/*
 * Records every drawing call made on a canvas as a TCanvasCall and turns calls into text for tests
 * to compare. Each override records its name, its numbers and a snapshot of stroke, fill, font and
 * matrix into the root canvas's Calls. It then calls the base canvas where the state must change,
 * and passes the call to Done, which throws once for the name FThrowOn holds. Canvases made for
 * bitmaps record into the same root list, marked by Target.
 */
#include "RecordingCanvas.h"

#include "platform/Exception.h"

#include <algorithm>

namespace {

// Eight significant digits keep logs short and steady: 0.5 gives "0.5", 1234.56789 gives
// "1234.5679".
QString Number(double value) {
    return QString::number(value, 'g', 8);
}

// Eight lowercase hex digits, zero-padded, so 0xFF00 reads 0000ff00.
QString Colour(TAlphaColor colour) {
    return QStringLiteral("%1").arg(colour, 8, 16, QLatin1Char('0'));
}

QString Kind(TBrushKind kind) {
    return kind == TBrushKind::Solid ? QStringLiteral("solid") : QStringLiteral("none");
}

// Any value outside the three cases gives an empty text.
QString Align(TTextAlign align) {
    switch (align) {
    case TTextAlign::Center:
        return QStringLiteral("center");
    case TTextAlign::Leading:
        return QStringLiteral("leading");
    case TTextAlign::Trailing:
        return QStringLiteral("trailing");
    }
    return QString();
}

// Row by row, then the translation: the identity matrix gives 1 0 0 1 0 0.
std::vector<double> MatrixNumbers(const TMatrix& m) {
    return {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
}

QString Numbers(const std::vector<double>& numbers) {
    QStringList texts;
    for (double n : numbers)
        texts << Number(n);
    return texts.join(QLatin1Char(' '));
}

} // namespace

QString TCanvasState::ToString() const {
    return QStringLiteral("stroke %1 %2 %3; fill %4 %5; font %6 %7; matrix %8")
        .arg(Colour(Stroke.Color), Kind(Stroke.Kind), Number(StrokeThickness), Colour(Fill.Color),
             Kind(Fill.Kind), Number(Font.Size),
             Font.Style == TFontStyle::Bold ? QStringLiteral("bold") : QStringLiteral("regular"),
             Numbers(MatrixNumbers(Matrix)));
}

// Calls on the root canvas (Target 0) show their bare name, while a bitmap canvas's calls get a
// "[n] " prefix. DrawPath ends early with its path, " | " and its opacity, e.g. "DrawPath M 0 0 L
// 10 0 | 1".
QString TCanvasCall::ToString() const {
    QString text = Target == 0 ? Name : QStringLiteral("[%1] %2").arg(Target).arg(Name);
    if (Name == QLatin1String("DrawPath"))
        return text + QLatin1Char(' ') + PathToString(Path) + QStringLiteral(" | ") + ::Numbers(Numbers);
    // DrawBitmap puts the bitmap size before its numbers and the fast or smooth flag after
    // everything else, e.g. "[1] DrawBitmap 16x16 ... smooth".
    if (Name == QLatin1String("DrawBitmap"))
        text += QStringLiteral(" %1x%2").arg(BitmapSize.width()).arg(BitmapSize.height());
    if (!Numbers.empty())
        text += QLatin1Char(' ') + ::Numbers(Numbers);
    // FillText appends its quoted text, wrap or nowrap, and the horizontal then vertical alignment
    // after its rectangle and opacity.
    if (Name == QLatin1String("FillText"))
        text += QStringLiteral(" '%1' %2 %3 %4")
                    .arg(Text, Flag ? QStringLiteral("wrap") : QStringLiteral("nowrap"), Align(Horizontal),
                         Align(Vertical));
    if (Name == QLatin1String("DrawBitmap"))
        text += Flag ? QStringLiteral(" fast") : QStringLiteral(" smooth");
    return text;
}

QString PathToString(const QPainterPath& path) {
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Anything that is not a move or a line is written as C, so a cubic curve shows as three C
        // entries: its two control points and its end point.
        const QChar letter = e.isMoveTo()   ? QLatin1Char('M')
                             : e.isLineTo() ? QLatin1Char('L')
                                            : QLatin1Char('C');
        parts << QStringLiteral("%1 %2 %3").arg(letter).arg(Number(e.x), Number(e.y));
    }
    return parts.join(QLatin1Char(' '));
}

// Exact, case-sensitive name match, kept in recording order.
std::vector<TCanvasCall> TRecordingCanvas::Named(const QString& name) const {
    std::vector<TCanvasCall> found;
    std::copy_if(Calls.begin(), Calls.end(), std::back_inserter(found),
                 [&](const TCanvasCall& call) { return call.Name == name; });
    return found;
}

int TRecordingCanvas::Count(const QString& name) const {
    return static_cast<int>(std::count_if(Calls.begin(), Calls.end(),
                                          [&](const TCanvasCall& call) { return call.Name == name; }));
}

QStringList TRecordingCanvas::Log() const {
    QStringList log;
    for (const TCanvasCall& call : Calls)
        log << call.ToString();
    return log;
}

QStringList TRecordingCanvas::Names() const {
    QStringList names;
    for (const TCanvasCall& call : Calls)
        names << call.Name;
    return names;
}

// The state snapshot is taken before the base canvas acts, so a SetMatrix record shows the matrix
// it replaced. The returned reference points into the root's vector and goes stale at the next
// Record, so callers fill it and call Done at once.
TCanvasCall& TRecordingCanvas::Record(const QString& name, std::vector<double> numbers) {
    TCanvasCall call;
    call.Name = name;
    call.Numbers = std::move(numbers);
    call.SceneDepth = FSceneDepth;
    call.Target = FTarget;
    call.TargetKey = FTargetKey;
    call.State = TCanvasState{Stroke, StrokeThickness, Fill, Font, Matrix()};
    FRoot->Calls.push_back(std::move(call));
    return FRoot->Calls.back();
}

// Runs after recording, so the call that throws is still in the log. The name is cleared first, so
// only its first occurrence throws, across every canvas sharing the root.
void TRecordingCanvas::Done(const TCanvasCall& call) {
    QString& throwOn = FRoot->FThrowOn;
    if (!throwOn.isEmpty() && call.Name == throwOn) {
        throwOn.clear();
        throw Exception(QStringLiteral("recording canvas: ") + call.Name);
    }
}

void TRecordingCanvas::SetMatrix(const TMatrix& matrix) {
    const TCanvasCall& call = Record(QStringLiteral("SetMatrix"), MatrixNumbers(matrix));
    TCanvas::SetMatrix(matrix);
    Done(call);
}

void TRecordingCanvas::MultyMatrix(const TMatrix& matrix) {
    const TCanvasCall& call = Record(QStringLiteral("MultyMatrix"), MatrixNumbers(matrix));
    TCanvas::MultyMatrix(matrix);
    Done(call);
}

// Each clip rectangle adds four numbers. Depth rises after recording, so BeginScene carries the
// outer depth while calls inside it carry one more.
bool TRecordingCanvas::BeginScene(const std::vector<TRectF>& clipRects) {
    std::vector<double> numbers;
    for (const TRectF& r : clipRects)
        numbers.insert(numbers.end(), {r.Left, r.Top, r.Right, r.Bottom});
    const TCanvasCall& call = Record(QStringLiteral("BeginScene"), std::move(numbers));
    ++FSceneDepth;
    Done(call);
    return true;
}

void TRecordingCanvas::EndScene() {
    const TCanvasCall& call = Record(QStringLiteral("EndScene"), {});
    // An unmatched EndScene leaves the depth at zero instead of going negative.
    if (FSceneDepth > 0)
        --FSceneDepth;
    Done(call);
}

void TRecordingCanvas::Clear(TAlphaColor colour) {
    Done(Record(QStringLiteral("Clear"), {static_cast<double>(colour)}));
}

void TRecordingCanvas::DrawLine(const TPointF& from, const TPointF& to, float opacity) {
    Done(Record(QStringLiteral("DrawLine"), {from.X, from.Y, to.X, to.Y, opacity}));
}

void TRecordingCanvas::DrawPath(const TPathData& path, float opacity) {
    TCanvasCall& call = Record(QStringLiteral("DrawPath"), {opacity});
    call.Path = path.Path();
    Done(call);
}

void TRecordingCanvas::DrawEllipse(const TRectF& rect, float opacity) {
    Done(Record(QStringLiteral("DrawEllipse"), {rect.Left, rect.Top, rect.Right, rect.Bottom, opacity}));
}

void TRecordingCanvas::FillEllipse(const TRectF& rect, float opacity) {
    Done(Record(QStringLiteral("FillEllipse"), {rect.Left, rect.Top, rect.Right, rect.Bottom, opacity}));
}

void TRecordingCanvas::FillRect(const TRectF& rect, float opacity) {
    Done(Record(QStringLiteral("FillRect"), {rect.Left, rect.Top, rect.Right, rect.Bottom, opacity}));
}

void TRecordingCanvas::FillText(const TRectF& rect, const UnicodeString& text, bool wordWrap, float opacity,
                                TTextAlign horizontal, TTextAlign vertical) {
    TCanvasCall& call =
        Record(QStringLiteral("FillText"), {rect.Left, rect.Top, rect.Right, rect.Bottom, opacity});
    call.Text = text;
    call.Flag = wordWrap;
    call.Horizontal = horizontal;
    call.Vertical = vertical;
    Done(call);
}

void TRecordingCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& destination,
                                  float opacity, bool highSpeed) {
    TCanvasCall& call = Record(QStringLiteral("DrawBitmap"),
                               {source.Left, source.Top, source.Right, source.Bottom, destination.Left,
                                destination.Top, destination.Right, destination.Bottom, opacity});
    call.BitmapSize = bitmap.size();
    call.BitmapKey = bitmap.cacheKey();
    call.Flag = highSpeed;
    Done(call);
}

// The pre-increment gives the first bitmap canvas Target 1, leaving 0 for the root. Its calls land
// in the root's Calls, with the bitmap's cache key as TargetKey.
std::unique_ptr<TCanvas> TRecordingCanvas::CreateBitmapCanvas(TBitmap& bitmap) {
    return std::unique_ptr<TCanvas>(
        new TRecordingCanvas(*FRoot, ++FRoot->FBitmapCanvasCount, bitmap.cacheKey()));
}
