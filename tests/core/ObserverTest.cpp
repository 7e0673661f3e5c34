/*
 * Tests how TObservable notifies its TObserver objects. An observer given a subject at
 * construction is attached, and Notify calls the OnNotify of each attached observer in attach
 * order. Destroying or detaching either side unlinks the two. TNamedObserver records each call in
 * a shared log and can then run an action, which the tests use to attach, throw or notify again in
 * the middle of a pass.
 */
#include "core/Observer.h"

#include "core/NotifyEventObserver.h"
#include "core/Observable.h"
#include "core/Ptr.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TLog = std::vector<std::string>;

// An observer that writes its name when notified and runs an optional action afterwards.
class TNamedObserver : public Ry::TObserver {
public:
    // Passing a subject to the base constructor attaches the observer, and nullptr leaves it
    // detached. Log is held by reference, so the log must outlive the observer; each test ensures
    // this by declaring the log first.
    TNamedObserver(Ry::TObservable* observable, TLog& log, std::string name,
                   std::function<void()> action = {})
        : TObserver(observable), Log(log), Name(std::move(name)), Action(std::move(action)) {}

    // The name is logged before the action runs, so anything the action causes appears after it in
    // the log.
    void OnNotify() override {
        Log.push_back(Name);
        if (Action)
            Action();
    }

private:
    TLog& Log;
    std::string Name;
    std::function<void()> Action;
};

} // namespace

TEST(Observer, NotifyCallsObserversInAttachOrder) {
    TLog log;
    Ry::TObservable subject;
    subject.Notify(); // without observers: nothing

    TNamedObserver a(&subject, log, "A");
    auto b = std::make_unique<TNamedObserver>(&subject, log, "B");
    TNamedObserver c(&subject, log, "C");
    EXPECT_EQ(a.GetObservable(), &subject);

    subject.Notify();
    subject.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "C", "A", "B", "C"}));

    log.clear();
    // Destroying an observer removes it from its subject, so the list shrinks to two and the next
    // pass skips B.
    b.reset();
    subject.Notify();
    EXPECT_EQ(log, (TLog{"A", "C"})) << "a destroyed observer is no longer called";
    EXPECT_EQ(subject.GetObservers().Count(), 2);
}

TEST(Observer, AttachIgnoresDuplicatesAndDetachRemovesOnlyTheObserver) {
    TLog log;
    Ry::TObservable subject;
    TNamedObserver a(&subject, log, "A");
    TNamedObserver b(&subject, log, "B");

    // Both are already attached by their constructors, so attaching them again leaves the count at
    // two.
    subject.Attach(&a);
    subject.Attach(&b);
    EXPECT_EQ(subject.GetObservers().Count(), 2);

    TNamedObserver stranger(nullptr, log, "stranger");
    // Detaching an observer that was never attached changes nothing.
    subject.Detach(&stranger);
    EXPECT_EQ(subject.GetObservers().Count(), 2);

    subject.Detach(&a);
    subject.Notify();
    EXPECT_EQ(log, TLog{"B"});
    EXPECT_EQ(a.GetObservable(), &subject)
        << "the subject's Detach leaves the observer's link to the observer";
    a.Detach(); // the observer's own Detach finds itself gone from the list and clears its link
    EXPECT_EQ(a.GetObservable(), nullptr);
    // A second Detach on an observer that is already detached does nothing.
    a.Detach();
}

TEST(Observer, ObserverBuiltWithoutSubjectStaysDetached) {
    TLog log;
    TNamedObserver lone(nullptr, log, "lone");
    EXPECT_EQ(lone.GetObservable(), nullptr);
}

TEST(Observer, ObserverAttachedDuringAPassIsCalledInThatPass) {
    TLog log;
    Ry::TObservable subject;
    std::vector<std::unique_ptr<TNamedObserver>> late;
    // A's action attaches one more observer during the pass, and the empty check stops later
    // passes from adding more. The newcomer is called in the same pass, after the observers
    // already listed.
    TNamedObserver a(&subject, log, "A", [&] {
        if (late.empty())
            late.push_back(std::make_unique<TNamedObserver>(&subject, log, "late"));
    });
    TNamedObserver b(&subject, log, "B");

    subject.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "late"}));
}

TEST(Observer, ExceptionFromAnObserverEndsThePassAndReachesTheCaller) {
    TLog log;
    Ry::TObservable subject;
    bool fail = true;
    TNamedObserver a(&subject, log, "A");
    TNamedObserver b(&subject, log, "B", [&] {
        if (fail)
            throw std::runtime_error("observer failed");
    });
    TNamedObserver c(&subject, log, "C");

    // B throws after logging its name, so C is skipped and the exception leaves Notify.
    EXPECT_THROW(subject.Notify(), std::runtime_error);
    EXPECT_EQ(log, (TLog{"A", "B"}));

    fail = false;
    log.clear();
    subject.Notify();
    EXPECT_EQ(log, (TLog{"A", "B", "C"})) << "the next pass calls everybody again";
}

TEST(Observer, NestedNotifyRunsToItsEndFirst) {
    TLog log;
    Ry::TObservable outer;
    Ry::TObservable inner;
    // A notifies the inner subject from inside the outer pass, and both inner observers run before
    // the outer pass goes on to B.
    TNamedObserver a(&outer, log, "outer A", [&] { inner.Notify(); });
    TNamedObserver b(&outer, log, "outer B");
    TNamedObserver c(&inner, log, "inner C");
    TNamedObserver d(&inner, log, "inner D");

    outer.Notify();
    EXPECT_EQ(log, (TLog{"outer A", "inner C", "inner D", "outer B"}));
}

TEST(Observer, SubjectDestroyedFirstLeavesItsObserversDetachedAndAlive) {
    TLog log;
    auto subject = std::make_unique<Ry::TObservable>();
    auto a = std::make_unique<TNamedObserver>(subject.get(), log, "A");
    auto b = std::make_unique<TNamedObserver>(subject.get(), log, "B");

    // Destroying the subject first clears each observer's link without calling it, so destroying a
    // later and detaching b have no subject to reach.
    subject.reset();
    EXPECT_EQ(a->GetObservable(), nullptr);
    EXPECT_EQ(b->GetObservable(), nullptr);
    EXPECT_TRUE(log.empty()) << "nobody is told";
    a.reset(); // must not reach the destroyed subject (the sanitizers watch)
    b->Detach();
}

TEST(Observer, DetachAllLeavesEveryObserverAliveAndDetached) {
    TLog log;
    Ry::TObservable subject;
    // With no observers, DetachAll leaves the list's version counter at zero, which means it made
    // no change.
    subject.DetachAll(); // an empty list is left alone
    EXPECT_EQ(subject.GetObservers().GetVersion(), 0);

    auto a = std::make_unique<TNamedObserver>(&subject, log, "A");
    TNamedObserver b(&subject, log, "B");
    // Every observer is unlinked but stays alive, and destroying a afterwards must not touch the
    // subject.
    subject.DetachAll();
    EXPECT_EQ(subject.GetObservers().Count(), 0);
    EXPECT_EQ(a->GetObservable(), nullptr);
    EXPECT_EQ(b.GetObservable(), nullptr);

    subject.Notify();
    EXPECT_TRUE(log.empty());
    a.reset();
}

TEST(NotifyEventObserver, CallsItsHandlerWithNoSender) {
    Ry::TObservable subject;
    std::vector<QObject*> senders;
    // The handler receives nullptr as its sender. unbound has an empty handler yet is attached,
    // and Notify passes over it without calling anything.
    Ry::TNotifyEventObserver bound([&](QObject* sender) { senders.push_back(sender); }, &subject);
    Ry::TNotifyEventObserver unbound(TNotifyEvent(), &subject);
    EXPECT_EQ(subject.GetObservers().Count(), 2) << "an observer without handler is attached like any other";

    subject.Notify();
    EXPECT_EQ(senders, std::vector<QObject*>{nullptr});
}

TEST(NotifyEventObserver, BasePointerRunsTheObserversOwnDestructorAndDetaches) {
    Ry::TObservable subject;
    int calls = 0;
    {
        // The observer is owned through a TPtr of the base type. Leaving the scope must run the
        // derived destructor, which detaches it, so the later Notify reaches no handler.
        Ry::TPtr<Ry::TObserver> observer(new Ry::TNotifyEventObserver([&](QObject*) { ++calls; }, &subject));
        subject.Notify();
        EXPECT_EQ(subject.GetObservers().Count(), 1);
    }
    EXPECT_EQ(subject.GetObservers().Count(), 0);
    subject.Notify();
    EXPECT_EQ(calls, 1);
}
