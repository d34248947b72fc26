// Names, e-mail addresses, scores and platform codes: tables of accepted and refused texts.
// Handles no events.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/validation.hpp"

namespace gv {
namespace {

// Two names look alike when their folds are equal. "vvorrn" becomes "worm": vv turns into w, the
// first r stays, and rn turns into m. Pairs are taken from the left, so "vvv" gives "wv" and
// differs from "vw". Separators are kept, which is why "Bob_1" and "Bob-1" stay apart, and a
// look-alike letter from another alphabet is not folded.
TEST(Validation, NameLooks) {
    struct Case { const char* a; const char* b; bool same; };
    const Case cases[] = {
        {"Bill", "BiII", true},  {"Bill", "B1ll", true},   {"bill", "BILL", true},  {"Bill", "bi1l", true},
        {"Olga", "0lga", true},  {"Mary", "rnary", true},  {"Wendy", "vvendy", true}, {"worm", "vvorrn", true},
        {"guest261223a0g0m0s1", "guest261223a0g0m0sl", true}, {"guest261223a0g0m0s1", "guest261223aOgOmOsI", true},
        {"Bill", "Bilk", false}, {"Bill", "Bil", false},  {"Olga", "Olgа", false}, {"rn", "rnn", false},
        {"vvv", "wv", true},     {"vvv", "vw", false},   {"Bob_1", "Bob-1", false}, {"a.b", "ab", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameLook(c.a) == nameLook(c.b), c.same) << c.a << " / " << c.b << ": " << nameLook(c.a) << " / " << nameLook(c.b);
    }
    EXPECT_EQ(nameLook("BiII_0rn-vv.1"), "blll_om-w.l") << "one fold, kept in step with the stores' SQL";
}

// The lists sit on both sides of the limits: account names of 3 and 24 characters pass while 2 and
// 25 fail, and 64 characters before the @ pass while 65 fail. In guest names each letter must suit
// its place: "a" is taken first but refused second, "s" is taken fourth but refused third. The six
// digits need not be a real date, as 000000 passes.
TEST(Validation, GuestNamesAccountNamesAndEmailsTakeExactlyTheirForm) {
    struct Form {
        const char* name;
        bool (*accepts)(std::string_view);
        std::vector<std::string> good, bad;
    };
    const Form forms[] = {
        {"guest name", isGuestName,
         {"guest140523b3h0q9t1", "guest140105a0g0m0s0", "guest991231f9l9r9z9", "guest000000c5j5o5w5"},
         {"", "guest", "guest140523b3h0q9x1", "guest140523b3h0q9y1", "guest140523a3a0q9t1", "guest140523b3h0s9m1",
          "guest1405231b3h0q9t", "Guest140523b3h0q9t1", "guest140523b3h0q9t", "guest140523b3h0q9t11",
          "guest14o523b3h0q9t1", "guest140523bbh0q9t1", "xuest140523b3h0q9t1"}},
        {"account name", isValidAccountName,
         {"abc", "Alice_1", "a.b-c", "9lives", "abcdefghijklmnopqrstuvwx"},
         {"", "ab", "abcdefghijklmnopqrstuvwxy", "_abc", ".abc", "-abc", "a b", "a'b", "a;b", "a\nb", "caf\xC3\xA9",
          "a%b", "<script>", "a/b"}},
        {"e-mail address", isValidEmail,
         {"a@example.com", "first.last+tag@sub.example.co.uk", "o'neil@example.com", "x@a-b.io",
          std::string(64, 'a') + "@example.com"},
         {"", "a", "@example.com", "a@", "a@example", "a@@example.com", "a@b@example.com", "a b@example.com",
          "a@exa mple.com", ".a@example.com", "a.@example.com", "a..b@example.com", "a@-example.com",
          "a@example-.com", "a@example.c", "a@example.c0m", "a@example..com", "a@example.com.", "a\n@example.com",
          "a@exam_ple.com", "a(b)@example.com", std::string(65, 'a') + "@example.com",
          "a@" + std::string(250, 'b') + ".com"}},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        for (const std::string& text : f.good) EXPECT_TRUE(f.accepts(text)) << text;
        for (const std::string& text : f.bad) EXPECT_FALSE(f.accepts(text)) << text;
    }
}

TEST(Validation, ScoresAndPlatformCodesAreWholeDecimalsWithinTheirRange) {
    struct Case {
        const char* text;
        // Empty when the text must be refused, which keeps a refusal apart from a valid 0.
        std::optional<std::int64_t> value;
    };
    struct Number {
        const char* name;
        // One signature for both parsers, so that a single loop can run both tables.
        std::optional<std::int64_t> (*parse)(std::string_view);
        std::vector<Case> cases;
    };
    const Number numbers[] = {
        {"score", parseScore,
         {{"0", 0}, {"7", 7}, {"007", 7}, {"1000000000000", 1000000000000}, {"1000000000001", std::nullopt},
          {"9999999999999", std::nullopt}, {"10000000000000", std::nullopt}, {"", std::nullopt},
          {"-1", std::nullopt}, {"+1", std::nullopt}, {"1.5", std::nullopt}, {"1e3", std::nullopt},
          {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x1", std::nullopt}, {"١", std::nullopt}}},
        {"platform code",
         [](std::string_view text) -> std::optional<std::int64_t> {
             // parsePlatformCode yields an optional int, so this lambda widens the result to the
             // table's type and passes a refusal on as empty. The int limit still shows:
             // 2147483647 is accepted and one more is refused.
             const std::optional<int> code = parsePlatformCode(text);
             return code ? std::optional<std::int64_t>(*code) : std::nullopt;
         },
         {{"6", 6}, {"0", 0}, {"-1", -1}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
          {"", std::nullopt}, {"-", std::nullopt}, {"--1", std::nullopt}, {"+4", std::nullopt},
          {"4.0", std::nullopt}, {"linux", std::nullopt}, {" 4", std::nullopt}}},
    };
    for (const Number& n : numbers) {
        for (const Case& c : n.cases) {
            // The quotes make the empty text and the ones with a leading or trailing space
            // readable in a failure message.
            SCOPED_TRACE(std::string(n.name) + " \"" + c.text + "\"");
            EXPECT_EQ(n.parse(c.text), c.value);
        }
    }
}

}  // namespace
}  // namespace gv
