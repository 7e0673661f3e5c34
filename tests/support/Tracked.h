#pragma once

#include <string>
#include <vector>

using TLog = std::vector<std::string>;

// An object that writes its name into a log when it is deleted, to see when and in which
// order owners let go of it.
struct TTracked {
    TTracked(TLog& log, std::string name) : Log(log), Name(std::move(name)) {}
    ~TTracked() { Log.push_back(Name); }
    TLog& Log;
    std::string Name;
};
