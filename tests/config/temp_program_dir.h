// A fresh temporary directory per test that the program-path seam takes as the program's
// directory, so every test has a database of its own ("<dir>/Ravelin.cfg").
#pragma once

#include "platform/program_paths.h"
#include "platform/utf8.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#if defined(_WIN32)
#include <sqlite3.h>
#endif

class TempProgramDir : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::filesystem::path dir = test_support::MakeTempDirectory("ravelin-config");
        ASSERT_FALSE(dir.empty());
        dir_ = dir.string();
        UseProgramFile(dir_ + kSeparator + "Ravelin.exe");
    }

    void TearDown() override {
        platform::SetProgramFileOverride(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void UseProgramFile(const std::string& path) {
        platform::SetProgramFileOverride(platform::Utf8ToUtf16(path));
    }

    std::string DatabasePath() const { return dir_ + kSeparator + "Ravelin.cfg"; }

    bool DatabaseExists() const { return std::filesystem::exists(Utf8Path(DatabasePath())); }

    // A path from UTF-8 text (a plain std::string is the ANSI code page on Windows).
    static std::filesystem::path Utf8Path(const std::string& text) {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    }

    std::string FileBytes(const std::string& path) const {
        std::string bytes;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            return "<missing>";
        }
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.append(buffer, n);
        }
        std::fclose(file);
        return bytes;
    }

#if defined(_WIN32)
    static constexpr const char* kSeparator = "\\";

    // There is no sqlite3 tool for Windows here: the query runs through the library, and
    // its rows are printed as the tool prints them (fields joined by '|', a line each).
    // ".schema T" becomes the query of T's CREATE statement.
    std::string Sqlite3Cli(const std::string& command) const {
        std::string sql = command;
        if (sql.rfind(".schema ", 0) == 0) {
            // The tool shows a CREATE TABLE with "IF NOT EXISTS", whatever the statement said.
            sql = "SELECT replace(sql, 'CREATE TABLE ', 'CREATE TABLE IF NOT EXISTS ') || ';' "
                  "FROM sqlite_master WHERE name = '" +
                  sql.substr(8) + "';";
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db);
            return "<open failed>";
        }
        std::string output;
        char* error = nullptr;
        auto printRow = [](void* out, int columns, char** values, char**) {
            auto& text = *static_cast<std::string*>(out);
            for (int i = 0; i < columns; ++i) {
                text += (i ? "|" : "") + std::string(values[i] ? values[i] : "");
            }
            text += "\n";
            return 0;
        };
        if (sqlite3_exec(db, sql.c_str(), printRow, &output, &error) != SQLITE_OK) {
            output += "<error " + std::string(error ? error : "") + ">";
        }
        sqlite3_free(error);
        sqlite3_close(db);
        return output;
    }
#else
    static constexpr const char* kSeparator = "/";

    // Runs Debian's sqlite3 tool on the database and returns what it prints.
    std::string Sqlite3Cli(const std::string& sql) const {
        const std::string command = "sqlite3 -batch '" + DatabasePath() + "' \"" + sql + "\"";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            return "<popen failed>";
        }
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        const int status = pclose(pipe);
        if (status != 0) {
            output += "<exit " + std::to_string(status) + ">";
        }
        return output;
    }
#endif

    std::string dir_;
};
