// What the game logs at start about its settings, seen in the event stream of the real binary:
// text that comes from the settings file stays on one line and cannot drive a terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/Headless.h"

namespace {

using nlohmann::json;

TEST(StartupLog, AdsProviderFromTheSettingsIsLoggedWithItsControlCharactersEscaped) {
    zb::test::TempDir pasta;
    const std::filesystem::path settings = pasta.path() / "settings.json";
    const std::filesystem::path roteiro = pasta.path() / "um.script";
    // dump() writes the newline and the other control characters as JSON escapes, so the file is
    // valid and parsing it gives the real characters back. The temporary stream closes at the end
    // of the statement, which puts the text on disk before the game starts.
    std::ofstream(settings) << json{{"ads", {{"provider", "evil\nerror: forged\x1b[2J\x07"}}}}.dump();
    std::ofstream(roteiro) << "frames 1\n";
    // Standard output goes to the pipe and standard error to a file, so the event lines are parsed
    // without diagnostics mixed in.
    const std::string command = std::string(ZUBIRU_BINARY) + " run --offline --script '" + roteiro.string() +
                                "' --settings '" + settings.string() + "' --data-dir '" + (pasta.path() / "dados").string() +
                                "' 2> '" + (pasta.path() / "stderr").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) output.append(buf.data(), n);
    // pclose returns a wait status, from which the exit code has to be extracted.
    ASSERT_EQ(WEXITSTATUS(pclose(pipe)), 0);

    std::string linha;
    std::istringstream linhas(output);
    for (std::string l; std::getline(linhas, l);) {
        const json e = json::parse(l, nullptr, false);
        if (e.value("event", "") == "log" && e.value("text", "").find("rewarded-video provider") != std::string::npos)
            linha = e["text"];
    }
    // In a raw string the backslashes are literal: the decoded text must hold a backslash and an n
    // where the setting had a newline.
    EXPECT_EQ(linha, R"(unknown rewarded-video provider "evil\nerror: forged\x1b[2J\x07": no videos)");

    std::ifstream erros(pasta.path() / "stderr");
    std::stringstream texto;
    texto << erros.rdbuf();
    EXPECT_EQ(texto.str().find("\x1b"), std::string::npos) << "no terminal escape reaches the terminal";
    EXPECT_EQ(texto.str().find("\nerror: forged"), std::string::npos) << "no forged line";
}

}  // namespace
