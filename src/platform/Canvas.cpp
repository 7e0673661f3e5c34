#include "platform/Canvas.h"

void TCanvas::SetMatrix(const TMatrix& matrix) {
    FMatrix = matrix;
}

void TCanvas::MultyMatrix(const TMatrix& matrix) {
    FMatrix = matrix * FMatrix;
}
