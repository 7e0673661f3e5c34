#pragma once

#include "core/Observable.h"
#include "platform/UnicodeString.h"

namespace RyFile {

// Base of every object of the library that stands for stored data: the database, the table
// views, the parameter sections, the ini and XML documents. Batches nest freely because only
// the outermost BeginUpdate opens one.
class TCustomFile {
public:
    TCustomFile() = default;
    // Observers hold the addresses of the two observables: a file is never copied.
    TCustomFile(const TCustomFile&) = delete;
    TCustomFile& operator=(const TCustomFile&) = delete;
    virtual ~TCustomFile();

    virtual UnicodeString ClassName() const = 0;
    // The backing file: the database path for a connection and everything bound to it.
    virtual UnicodeString FileName() const = 0;
    virtual bool IsUpdating() const = 0;
    // Opens a batch and returns true; with a batch already open, changes nothing and returns
    // false.
    virtual bool BeginUpdate() = 0;
    // Closes the open batch, makes its writes durable and notifies; nothing without a batch.
    virtual void EndUpdate() = 0;
    // Abandons the open batch, discarding its writes where the store can; nothing without one.
    virtual void CancelUpdate() = 0;
    // Re-reads what the object caches after its store was changed from outside. false: the
    // store cannot be read now and the call is to be repeated later.
    virtual bool OnExternUpdate();

    // This object's content changed.
    Ry::TObservable& ChangeObservable() { return FChangeObservable; }
    // The backing store changed without this object writing it.
    Ry::TObservable& ExternUpdateObservable() { return FExternUpdateObservable; }

    // The message of a failure of this object: class name, the file name without its
    // directory, the operation and the detail, e.g. "TDbSqlite [data.db] (Execute) : ...".
    UnicodeString ErrorMessage(const UnicodeString& operation, const UnicodeString& detail) const;

private:
    Ry::TObservable FChangeObservable;
    Ry::TObservable FExternUpdateObservable;
};

} // namespace RyFile
