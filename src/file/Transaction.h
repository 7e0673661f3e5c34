#pragma once

namespace RyFile {

class TCustomFile;

// A scoped batch over a file: Start opens it, Commit ends it, and leaving the scope without
// Commit (by return or by exception) abandons it. A guard started while its file already has
// a batch open stays inactive and leaves the batch to the guard that opened it, so guards
// nest over one file and only the outermost one commits or rolls back.
//
//   RyFile::TTransaction transaction(&db);
//   transaction.Start();
//   ... writes ...
//   transaction.Commit();
class TTransaction {
public:
    explicit TTransaction(TCustomFile* file);
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    // Rolls back a batch that is still open. A failing rollback reaches the caller when the
    // scope is left normally; while another exception is already on its way out, that one
    // goes on and the rollback failure only reaches the debug log.
    virtual ~TTransaction() noexcept(false);

    virtual void Start();
    virtual void Commit();
    virtual void Rollback();
    virtual bool IsCommitted() const;

private:
    TCustomFile* File;
    bool Committed = false;
    // True exactly while this guard holds a batch that its own Start opened.
    bool Active = false;
    int UncaughtAtStart = 0;
};

} // namespace RyFile
