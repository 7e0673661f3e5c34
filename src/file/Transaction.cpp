#include "file/Transaction.h"

#include "core/Debug.h"
#include "file/CustomFile.h"
#include "platform/Exception.h"

#include <exception>

namespace RyFile {

TTransaction::TTransaction(TCustomFile* file) : File(file), UncaughtAtStart(std::uncaught_exceptions()) {}

TTransaction::~TTransaction() noexcept(false) {
    if (!Active)
        return;
    if (std::uncaught_exceptions() <= UncaughtAtStart) {
        Rollback();
        return;
    }
    // Unwinding: a second exception out of a destructor would end the program.
    try {
        Rollback();
    } catch (const ::Exception& e) {
        DebugError(QStringLiteral("TTransaction"), QStringLiteral("~TTransaction"), e.Message());
    } catch (const std::exception& e) {
        DebugError(QStringLiteral("TTransaction"), QStringLiteral("~TTransaction"),
                   QString::fromUtf8(e.what()));
    } catch (...) {
        DebugError(QStringLiteral("TTransaction"), QStringLiteral("~TTransaction"),
                   QStringLiteral("rollback failed"));
    }
}

void TTransaction::Start() {
    // A second Start abandons the batch that the first one opened.
    if (Active)
        Rollback();
    if (File && File->BeginUpdate())
        Active = true;
    Committed = false;
}

void TTransaction::Commit() {
    if (Active) {
        // Active is cleared only once EndUpdate has succeeded: a failing commit leaves the
        // batch to the destructor, which rolls it back.
        File->EndUpdate();
        Active = false;
    }
    Committed = true;
}

void TTransaction::Rollback() {
    if (!Active)
        return;
    File->CancelUpdate();
    Active = false;
}

bool TTransaction::IsCommitted() const {
    return Committed;
}

} // namespace RyFile
