#include "StartupDirectory.h"

#include "core/System.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The forms locate "data.db" and the "comN" links from the start-up directory, which the
// program captures once: the test program runs from a directory of its own.
class TStartupDirectoryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Directory = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(Directory->path());
        RySystem::GetStartupDirectory();
    }
    void TearDown() override {
        QDir::setCurrent(QDir::rootPath());
        Directory.reset();
    }

    std::unique_ptr<QTemporaryDir> Directory;
};

::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new TStartupDirectoryEnvironment);

} // namespace

QString StartupPath(const QString& name) {
    return RySystem::GetStartupDirectory() + name;
}
