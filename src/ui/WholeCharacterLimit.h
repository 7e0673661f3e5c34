#pragma once

#include <QValidator>

class QLineEdit;

// The length limit of a line edit that keeps whole characters. QLineEdit counts its maximum
// length in UTF-16 units and cuts what is typed, committed by an input method or pasted at that
// count, so a character outside the Basic Multilingual Plane (an emoji, a flag) could keep its
// first half alone, shown as U+FFFD and stored so. The limit stays in UTF-16 units, as the
// database counts its text columns; the half the cut leaves goes with the rest of its character.
class TWholeCharacterLimit : public QValidator {
public:
    // Limits the edit to length UTF-16 units; the limit belongs to the edit.
    static void Apply(QLineEdit* edit, int length);

    State validate(QString& text, int& pos) const override;

private:
    TWholeCharacterLimit(QObject* owner, int length);

    int Length;
};
