// The translation table: how an asset is cut into lines, keys and texts, how a load replaces the
// table, and what the labels show.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "localization/Traducao.h"
#include "localization/TxtTraducao.h"
#include "locks/Tutorial.h"
#include "platform/ui/Widgets.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;
using Par = Traducao::Par;

namespace {

// Tests the translation table at two levels. The plain tests hand text straight to Traducao::Ler
// and compare the key and text pairs and the optional error it returns. The fixture's tests write
// language files into a temporary folder, load them through Traducao::SetLanguage and then look at
// the table, the recorded log or the labels of a loaded scene. Traducao keeps its table, current
// asset name and content folder in static members, so the fixture clears or redirects them around
// each test; otherwise one test's table would reach the next.
class TraducaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        Traducao::stringList.clear();
        Traducao::currentLocalizationText.reset();
        Traducao::pastaConteudo = pasta.path();
        std::filesystem::create_directories(pasta.path() / "localization");
    }
    void TearDown() override {
        Traducao::pastaConteudo.clear();
        Traducao::stringList.clear();
    }
    // Binary mode writes the bytes exactly as given, so line endings are not translated. The
    // temporary stream closes at the end of the statement, so the file is complete before a
    // following SetLanguage reads it. A second call for the same language overwrites the first
    // text.
    void Escrever(const std::string& idioma, std::string_view texto) {
        std::ofstream(pasta.path() / "localization" / (idioma + ".txt"), std::ios::binary) << texto;
    }
    test::TempDir pasta;
    test::Recorder recorder;
};

}  // namespace

// A line is cut at its first tab or equals sign, whichever comes earlier, and both halves are
// trimmed. In "Chave\t=\tTexto" the tab comes first, so the key is "Chave" and the equals sign
// remains as the start of the text.
TEST(TraducaoFormato, LinesAreCutIntoKeyAndTextAsTheFormatSays) {
    struct Case {
        const char* nome;
        std::string texto;
        std::vector<Par> pares;
    };
    // Some literals are split in two, such as "\xC2\xA0" "dia", because a hex escape swallows
    // every hex digit that follows it and the d would become part of the byte.
    const Case cases[] = {
        {"spaces around key and text", "Jogar   =   Play", {{"Jogar", "Play"}}},
        {"two equals signs", "Soma=1=1", {{"Soma", "1=1"}}},
        {"tab before equals cuts at the tab", "Chave\t=\tTexto", {{"Chave", "=\tTexto"}}},
        {"equals before tab cuts at the equals", "Chave=a\tb", {{"Chave", "a\tb"}}},
        {"empty text", "Vazio=", {{"Vazio", ""}}},
        {"empty key", "=Sem chave", {{"", "Sem chave"}}},
        {"line without tab or equals is skipped", "titulo\nA=1", {{"A", "1"}}},
        {"lone carriage returns make one line", "A=1\rB=2\rC=3", {{"A", "1\rB=2\rC=3"}}},
        {"\\n\\r endings", "A=1\n\rB=2\n\r", {{"A", "1"}, {"B", "2"}}},
        {"\\r\\n endings", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"\\n endings and empty lines", "\n\nA=1\n\n\nB=2", {{"A", "1"}, {"B", "2"}}},
        {"\\r\\n\\r is one break and a carriage return", "A=1\r\n\rB=2", {{"A", "1"}, {"B", "2"}}},
        {"keys are case-sensitive", "jogar=a\nJogar=b", {{"jogar", "a"}, {"Jogar", "b"}}},
        {"UTF-8 text and a byte-order mark", "\xEF\xBB\xBFLoja=Lojinha \xC3\xA7\xC3\xA3o", {{"Loja", "Lojinha \xC3\xA7\xC3\xA3o"}}},
        {"empty file", "", {}},
        {"no-break spaces around key and text", "\xC2\xA0Jogar\xC2\xA0=\xC2\xA0Play\xC2\xA0", {{"Jogar", "Play"}}},
        {"other Unicode spaces", "\xE3\x80\x80Loja\xE2\x80\x83= \xE2\x80\xAFShop\xE2\x81\x9F\xE1\x9A\x80\xE2\x80\xA8",
         {{"Loja", "Shop"}}},
        {"Unicode spaces inside the text stay", "Ola=Bom\xC2\xA0" "dia", {{"Ola", "Bom\xC2\xA0" "dia"}}},
        {"zero-width space is no white space", "A=\xE2\x80\x8Bx\xE2\x80\x8B", {{"A", "\xE2\x80\x8Bx\xE2\x80\x8B"}}},
        {"text of Unicode spaces only is empty", "A=\xC2\xA0\xE2\x80\x80", {{"A", ""}}},
        {"a letter sharing the first byte is kept", "A=\xC2\xA9 2026\xC3\xA0", {{"A", "\xC2\xA9 2026\xC3\xA0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        auto leitura = Traducao::Ler(c.texto);
        EXPECT_EQ(leitura.pares, c.pares);
        // Skipped lines, empty keys and an empty file are all normal input and must not report an
        // error.
        EXPECT_FALSE(leitura.erro.has_value());
    }
}

// The first value wins and reading ends there: the third line repeats A, so A stays "1" and the
// valid C=4 after it is not read either.
TEST(TraducaoFormato, DuplicateKeyStopsTheReadAtItsSecondOccurrence) {
    auto leitura = Traducao::Ler("A=1\nB=2\nA=3\nC=4\n");
    EXPECT_EQ(leitura.pares, (std::vector<Par>{{"A", "1"}, {"B", "2"}}));
    ASSERT_TRUE(leitura.erro.has_value());
    EXPECT_NE(leitura.erro->find("'A'"), std::string::npos);
}

// The whole line holding the bad byte is dropped, along with everything after it. In the first
// case the byte E7 sits on line three, so A and B survive while C and the well-formed D are lost.
TEST(TraducaoFormato, TextThatIsNotUtf8IsReadUpToTheLineOfTheBadByte) {
    struct Case {
        const char* nome;
        std::string texto;
        std::vector<Par> pares;
    };
    // C0 AF spells a slash in two bytes where one is enough, ED A0 80 encodes U+D800, and E2 82
    // lacks its third byte. UTF-8 forbids all three forms.
    const Case cases[] = {
        {"Latin-1 byte on the third line", "A=1\nB=2\nC=Pre\xE7o\nD=4", {{"A", "1"}, {"B", "2"}}},
        {"bad first line", "\xFF\xFE" "A=1\nB=2", {}},
        {"overlong slash", "A=1\nB=\xC0\xAF", {{"A", "1"}}},
        {"surrogate half", "A=1\nB=\xED\xA0\x80", {{"A", "1"}}},
        {"cut short at the end", "A=1\nB=\xE2\x82", {{"A", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        auto leitura = Traducao::Ler(c.texto);
        EXPECT_EQ(leitura.pares, c.pares);
        EXPECT_TRUE(leitura.erro.has_value());
    }
}

// The middle text is 1048576 characters long. Checking the pair after it shows that the reader
// also finds the next line start correctly.
TEST(TraducaoFormato, LineOfAMegabyteIsReadWhole) {
    std::string longo(1 << 20, 'x');
    auto leitura = Traducao::Ler("A=1\nLongo=" + longo + "\nB=2");
    ASSERT_EQ(leitura.pares.size(), 3u);
    EXPECT_EQ(leitura.pares[1].texto, longo);
    EXPECT_EQ(leitura.pares[2], (Par{"B", "2"}));
}

// A successful load replaces the table rather than merging into it, so Loja vanishes with the
// switch to Portuguese. A failed load must leave both the table and the asset name untouched.
TEST_F(TraducaoTest, LoadReplacesTheTableAndMissingAssetKeepsIt) {
    Escrever("English", "Jogar=Play\nLoja=Shop\n");
    Escrever("Portuguese", "Jogar=Jogar\n");

    EXPECT_TRUE(Traducao::SetLanguage(SystemLanguage::English));
    EXPECT_EQ(Traducao::GetTranslation("Loja"), "Shop");
    EXPECT_EQ(Traducao::currentLocalizationText, "localization/English");

    EXPECT_TRUE(Traducao::SetLanguage(SystemLanguage::Portuguese));
    EXPECT_EQ(Traducao::GetTranslation("Jogar"), "Jogar");
    EXPECT_EQ(Traducao::GetTranslation("Loja"), std::nullopt) << "the table is emptied before the new file";

    std::filesystem::remove(pasta.path() / "localization" / "English.txt");
    // Cleared here so that the count below covers the failed load alone.
    recorder.errors.clear();
    EXPECT_FALSE(Traducao::SetLanguage(SystemLanguage::English));
    EXPECT_EQ(Traducao::GetTranslation("Jogar"), "Jogar") << "a missing asset keeps the previous table";
    EXPECT_EQ(Traducao::currentLocalizationText, "localization/Portuguese");
    EXPECT_EQ(recorder.errors.size(), 1u);
}

TEST_F(TraducaoTest, AssetThatIsNoPlainFileKeepsTheTableAndNeverBlocks) {
    Escrever("English", "Jogar=Play\n");
    ASSERT_TRUE(Traducao::SetLanguage(SystemLanguage::English));
    // A FIFO under the table's name: opening it for reading would wait for a writer forever.
    const auto fifo = pasta.path() / "localization" / "Portuguese.txt";
    // A plain blocking open of this path would hang the test instead of failing it, so returning
    // from SetLanguage at all is part of what is checked.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    recorder.errors.clear();
    EXPECT_FALSE(Traducao::SetLanguage(SystemLanguage::Portuguese));
    EXPECT_EQ(Traducao::GetTranslation("Jogar"), "Play");
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("could not be read: not a regular file"), std::string::npos) << recorder.errors[0];
    // So does the tutorial, which reads the same asset for its own messages.
    auto mensagens = Tutorial::LerMensagens(pasta.path(), true);
    // With no readable asset the first entry equals what Tutorial::Mensagem gives for message 1;
    // the list counts from zero, the messages from one.
    EXPECT_EQ(mensagens[0], Tutorial::Mensagem(1, true));
}

TEST_F(TraducaoTest, UnsupportedLanguagesLoadEnglish) {
    Escrever("English", "Jogar=Play\n");
    Escrever("Portuguese", "Jogar=Jogar\n");
    for (SystemLanguage idioma : {SystemLanguage::Spanish, SystemLanguage::French, SystemLanguage::Unknown,
                                  static_cast<SystemLanguage>(999)}) {
        SCOPED_TRACE(static_cast<int>(idioma));
        // Going back to Portuguese first makes each round prove its own load: "Play" cannot be
        // left over from the round before.
        Traducao::SetLanguage(SystemLanguage::Portuguese);
        EXPECT_TRUE(Traducao::SetLanguage(idioma));
        EXPECT_EQ(Traducao::GetTranslation("Jogar"), "Play");
    }
}

// A damaged file still counts as loaded. The repeated A ends the read after two pairs, and
// SetLanguage returns true with one error recorded.
TEST_F(TraducaoTest, DamagedAndEmptyAssetsLoadWhatIsValidWithALogLine) {
    Escrever("Portuguese", "A=1\nB=2\nA=3\n");
    recorder.errors.clear();
    EXPECT_TRUE(Traducao::SetLanguage(SystemLanguage::Portuguese));
    EXPECT_EQ(Traducao::stringList.size(), 2u);
    EXPECT_EQ(recorder.errors.size(), 1u);

    // Unlike a missing asset, an empty one does replace the table, so the two Portuguese entries
    // must be gone.
    Escrever("English", "");
    recorder.lines.clear();
    EXPECT_TRUE(Traducao::SetLanguage(SystemLanguage::English));
    EXPECT_TRUE(Traducao::stringList.empty());
    EXPECT_FALSE(recorder.lines.empty());
}

TEST_F(TraducaoTest, LabelsShowTheirTranslationOrKeepTheirOwnText) {
    Escrever("English", "Jogar=Play\nVazio=\n");
    // The language is set before the scene loads, so the labels find a filled table when they
    // start.
    ASSERT_TRUE(Traducao::SetLanguage(SystemLanguage::English));
    test::Headless game;
    // Each label begins with the text "design", which makes an untouched label distinguishable
    // from one that was translated or blanked.
    auto label = [](const char* nome, const char* key) {
        return json{{"name", nome},
                    {"components", {{{"type", "Text"}, {"text", "design"}}, {{"type", "TxtTraducao"}, {"key", key}}}}};
    };
    ASSERT_TRUE(game.Load({{"objects", {label("Traduzido", "Jogar"), label("Vazio", "Vazio"), label("Sem", "NaoExiste")}}}));
    auto texto = [&](const char* nome) { return game.engine().Find(nome)->GetComponent<Text>()->text(); };
    EXPECT_EQ(texto("Traduzido"), "Play");
    EXPECT_EQ(texto("Vazio"), "") << "an empty text blanks the label";
    EXPECT_EQ(texto("Sem"), "design");
}

TEST_F(TraducaoTest, ShippedTablesHoldTheSameKeys) {
    Traducao::pastaConteudo = test::ContentRoot();
    ASSERT_TRUE(Traducao::SetLanguage(SystemLanguage::English));
    // This must be a copy, since the next SetLanguage empties the static table.
    auto ingles = Traducao::stringList;
    ASSERT_TRUE(Traducao::SetLanguage(SystemLanguage::Portuguese));
    auto portugues = Traducao::stringList;
    // Without this check two empty tables would pass both loops below.
    EXPECT_FALSE(ingles.empty());
    // Both directions are needed: one loop alone would miss keys that exist only in the other
    // table.
    for (auto& [chave, texto] : ingles) EXPECT_TRUE(portugues.contains(chave)) << chave;
    for (auto& [chave, texto] : portugues) EXPECT_TRUE(ingles.contains(chave)) << chave;
    EXPECT_EQ(Traducao::GetTranslation("Jogar"), "Jogar");
}
