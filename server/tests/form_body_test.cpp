// The strict form reader: decoding, skipping, and the bodies it refuses whole.
// Handles no events.
#include <gtest/gtest.h>

#include "http/form_body.hpp"

namespace gv {
namespace {

// Feeds whole form bodies to FormBody::parse and checks either the value found under one key or
// that the body is refused outright. Separators are split before percent-decoding, and decoding
// happens once: a=1%262%3D3 stays one field with the value 1&2=3, and %2541 gives %41.
TEST(FormBody, Decodes) {
    struct Case { const char* name; const char* body; const char* key; const char* value; };
    const Case cases[] = {
        {"plain", "a=1&b=2", "b", "2"},
        {"plus is space", "a=x+y", "a", "x y"},
        {"percent", "a=%41%62%2b", "a", "Ab+"},
        {"encoded key", "%61=1", "a", "1"},
        {"encoded separators stay", "a=1%262%3D3", "a", "1&2=3"},
        {"decoded once", "a=%2541", "a", "%41"},
        {"no equals sign", "a&b=2", "a", ""},
        {"empty value", "a=&b=2", "a", ""},
        {"value with equals", "a=b=c", "a", "b=c"},
        {"empty segments", "&&a=1&&", "a", "1"},
        {"high bytes pass", "a=%C3%A9", "a", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = FormBody::parse(c.body);
        ASSERT_TRUE(form);
        auto v = form->get(c.key);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, c.value);
    }
    auto form = FormBody::parse("A=1");
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->get("a")) << "keys are case-sensitive";
    EXPECT_EQ(FormBody::parse("")->size(), 0u);
}

TEST(FormBody, RefusesAmbiguousOrBrokenBodies) {
    // Keys are compared after decoding, so a=1&%61=2 holds a twice; a repeat is refused even with
    // equal values.
    const char* bodies[] = {
        "a=1&a=2", "a=1&a=1", "a=1&%61=2", "a&a", "a=%", "a=%4", "a=%4g", "a=%zz", "a=%00", "%00=1", "a=1%",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(FormBody::parse(body));
    }
    // The explicit length keeps the NUL in the view; a plain literal would end at a=x, which
    // parses.
    EXPECT_FALSE(FormBody::parse(std::string_view("a=x\0y", 5))) << "raw NUL";
}

}  // namespace
}  // namespace gv
