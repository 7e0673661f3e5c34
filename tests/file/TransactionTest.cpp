/*
 * Tests TTransaction, a guard that opens a batch on a TCustomFile with Start and ends it with
 * Commit, Rollback or its destructor, against TBatchFile, a fake file that records each batch call
 * in order. BeginUpdate returns true only when no batch is open, so a guard started inside an open
 * batch gets false and stays inactive, which is how nested guards share one batch. The cases cover
 * each order of Start, Commit and Rollback, a null file, and nesting. They also cover failures in
 * EndUpdate or CancelUpdate, both during exception unwinding and on a normal exit.
 */
#include "file/Transaction.h"

#include "DebugCapture.h"
#include "QtPrinters.h"
#include "file/CustomFile.h"
#include "file/FileException.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A file whose batches are a flag: it logs every batch call, and EndUpdate or CancelUpdate
// fail on request.
class TBatchFile : public RyFile::TCustomFile {
public:
    UnicodeString ClassName() const override { return QStringLiteral("TBatchFile"); }
    UnicodeString FileName() const override { return QStringLiteral("/var/lib/tarvex/data.db"); }
    bool IsUpdating() const override { return Open; }
    // Logs Begin:false without touching Open when a batch is already open, and otherwise sets Open
    // and returns true; the assignment inside the expression runs only when Open was false.
    bool BeginUpdate() override {
        Calls << (Open ? QStringLiteral("Begin:false") : QStringLiteral("Begin:true"));
        return !Open && (Open = true);
    }
    // The call is logged before the failure check, and Open stays true when it throws, so the
    // batch remains open for the Cancel the guard's destructor then issues.
    void EndUpdate() override {
        Calls << QStringLiteral("End");
        if (FailEnd)
            throw RyFile::Exception(ErrorMessage(QStringLiteral("EndUpdate"), QStringLiteral("disk full")));
        Open = false;
    }
    void CancelUpdate() override {
        Calls << QStringLiteral("Cancel");
        if (FailCancel)
            throw RyFile::Exception(
                ErrorMessage(QStringLiteral("CancelUpdate"), QStringLiteral("disk gone")));
        Open = false;
    }

    // Ordered record of batch calls, compared whole against each expected list, so an extra or
    // missing call fails the test.
    QStringList Calls;
    bool Open = false;
    bool FailEnd = false;
    bool FailCancel = false;
};

} // namespace

// Each case runs on a fresh file, and the guard is destroyed as the scope returns, so a trailing
// Cancel in an expected list comes from the destructor.
TEST(Transaction, GuardFollowsItsStateRules) {
    struct Case {
        const char* name;
        std::function<void(TBatchFile&, bool& committed)> scope;
        QStringList calls;
        bool committed;
    };
    const Case cases[] = {
        {"never started", [](auto& f, bool& c) { c = RyFile::TTransaction(&f).IsCommitted(); }, {}, false},
        {"start and commit",
         [](auto& f, bool& c) {
             RyFile::TTransaction t(&f);
             t.Start();
             t.Commit();
             c = t.IsCommitted();
         },
         {"Begin:true", "End"},
         true},
        {"started, left without commit",
         [](auto& f, bool& c) {
             RyFile::TTransaction t(&f);
             t.Start();
             c = t.IsCommitted();
         },
         {"Begin:true", "Cancel"},
         false},
        {"started inside an open batch stays inactive",
         [](auto& f, bool& c) {
             // With a batch already open, Start gets Begin:false and the guard owns nothing:
             // Commit logs no End yet IsCommitted reports true.
             f.Open = true;
             RyFile::TTransaction t(&f);
             t.Start();
             t.Commit();
             c = t.IsCommitted();
         },
         {"Begin:false"},
         true},
        {"inactive guard left without commit touches nothing",
         [](auto& f, bool& c) {
             f.Open = true;
             RyFile::TTransaction t(&f);
             t.Start();
             t.Rollback();
             c = t.IsCommitted();
         },
         {"Begin:false"},
         false},
        {"second start abandons the first batch",
         [](auto& f, bool& c) {
             RyFile::TTransaction t(&f);
             t.Start();
             // The second Start cancels the batch the first one opened before beginning a new one,
             // and the destructor cancels that one too.
             t.Start();
             c = t.IsCommitted();
         },
         {"Begin:true", "Cancel", "Begin:true", "Cancel"},
         false},
        {"start after commit clears committed",
         [](auto& f, bool& c) {
             RyFile::TTransaction t(&f);
             t.Start();
             t.Commit();
             t.Start();
             c = t.IsCommitted();
         },
         {"Begin:true", "End", "Begin:true", "Cancel"},
         false},
        {"rollback keeps committed and ends the batch once",
         [](auto& f, bool& c) {
             RyFile::TTransaction t(&f);
             // Commit before any Start logs nothing; after the first Rollback cancels the batch,
             // the second logs nothing, and the last Commit reports committed without an End.
             t.Commit();
             t.Start();
             t.Rollback();
             t.Rollback();
             t.Commit();
             c = t.IsCommitted();
         },
         {"Begin:true", "Cancel"},
         true},
    };
    for (const Case& c : cases) {
        TBatchFile file;
        // Starts at the opposite of the expected value, so a scope that never writes it fails the
        // check.
        bool committed = !c.committed;
        c.scope(file, committed);
        EXPECT_EQ(file.Calls, c.calls) << c.name;
        EXPECT_EQ(committed, c.committed) << c.name;
    }
}

TEST(Transaction, NullFileCommitsWithoutBatch) {
    // With no file, Start and Commit make no batch calls yet Commit still marks the guard
    // committed, and Rollback afterwards must not throw.
    RyFile::TTransaction t(nullptr);
    t.Start();
    t.Commit();
    EXPECT_TRUE(t.IsCommitted());
    t.Rollback();
}

// End throws with the batch still open; the exception leaves Commit, and the destructor cancels
// during unwinding, so Open ends false.
TEST(Transaction, FailingCommitIsRolledBackByTheDestructor) {
    TBatchFile file;
    file.FailEnd = true;
    try {
        RyFile::TTransaction t(&file);
        t.Start();
        t.Commit();
        FAIL() << "the commit failure reaches the caller";
    } catch (const RyFile::Exception& e) {
        EXPECT_EQ(e.Message(), "TBatchFile [data.db] (EndUpdate) : disk full");
    }
    EXPECT_EQ(file.Calls, (QStringList{"Begin:true", "End", "Cancel"}));
    EXPECT_FALSE(file.Open);
}

TEST(Transaction, ThreeNestedGuardsWithAFailureInTheMiddle) {
    // Outer, middle and inner guards over one file, as the session store nests them; the
    // middle scope fails after the inner one has committed.
    struct Case {
        const char* name;
        bool outerCatches;
        QStringList calls;
    };
    const Case cases[] = {
        {"failure reaches the outermost scope: the whole batch is cancelled once",
         false,
         {"Begin:true", "Begin:false", "Begin:false", "Cancel"}},
        {"failure caught inside the outermost scope: the batch still commits",
         true,
         {"Begin:true", "Begin:false", "Begin:false", "End"}},
    };
    for (const Case& c : cases) {
        TBatchFile file;
        // Starts true so the check below sees the value the middle guard actually reported.
        bool middleCommitted = true;
        auto middle = [&] {
            // Only the outer guard's Start gets Begin:true; the middle and inner guards are
            // inactive, so the inner Commit logs no End and the middle guard is never committed.
            RyFile::TTransaction t(&file);
            t.Start();
            {
                RyFile::TTransaction inner(&file);
                inner.Start();
                inner.Commit();
                EXPECT_TRUE(inner.IsCommitted());
            }
            middleCommitted = t.IsCommitted();
            throw std::runtime_error("write failed");
        };
        try {
            RyFile::TTransaction outer(&file);
            outer.Start();
            if (c.outerCatches) {
                EXPECT_THROW(middle(), std::runtime_error);
                outer.Commit();
            } else {
                middle();
            }
        } catch (const std::runtime_error&) {
            EXPECT_FALSE(c.outerCatches) << c.name;
        }
        EXPECT_FALSE(middleCommitted) << c.name;
        EXPECT_EQ(file.Calls, c.calls) << c.name;
        EXPECT_FALSE(file.Open) << c.name;
    }
}

// Cancel throws while runtime_error is unwinding; the destructor reports that failure as one debug
// line of class, method and message, and the first exception reaches the caller.
TEST(Transaction, FailedRollbackWhileUnwindingKeepsTheFirstException) {
    TBatchFile file;
    file.FailCancel = true;
    TDebugCapture capture;
    EXPECT_THROW(
        {
            RyFile::TTransaction t(&file);
            t.Start();
            throw std::runtime_error("write failed");
        },
        std::runtime_error);
    EXPECT_EQ(capture.Lines(),
              QStringList{"TTransaction|~TTransaction|TBatchFile [data.db] (CancelUpdate) : disk gone"});
}

// Without an exception in flight, the destructor's Cancel failure reaches the caller as
// RyFile::Exception.
TEST(Transaction, FailedRollbackOnANormalExitReachesTheCaller) {
    TBatchFile file;
    file.FailCancel = true;
    EXPECT_THROW(
        {
            RyFile::TTransaction t(&file);
            t.Start();
        },
        RyFile::Exception);
    EXPECT_EQ(file.Calls, (QStringList{"Begin:true", "Cancel"}));
}
