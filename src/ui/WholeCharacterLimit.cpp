#include "ui/WholeCharacterLimit.h"

#include <QLineEdit>

TWholeCharacterLimit::TWholeCharacterLimit(QObject* owner, int length) : QValidator(owner), Length(length) {}

void TWholeCharacterLimit::Apply(QLineEdit* edit, int length) {
    edit->setMaxLength(length);
    edit->setValidator(new TWholeCharacterLimit(edit, length));
}

QValidator::State TWholeCharacterLimit::validate(QString& text, int& pos) const {
    // The edit cuts an insertion at the limit and leaves the cursor after what it kept. Below the
    // limit nothing was cut: a first half there may still be joined by its second.
    if (text.size() >= Length && pos > 0 && text[pos - 1].isHighSurrogate() &&
        (pos == text.size() || !text[pos].isLowSurrogate())) {
        text.remove(pos - 1, 1);
        --pos;
    }
    return Acceptable;
}
