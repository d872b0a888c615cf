#include "standin/engine/faults.h"

#include <gtest/gtest.h>

#include "standin/engine/database_files.h"
#include "standin/text.h"

namespace standin {
namespace {

TEST(FaultRules, ParseEachKind) {
    auto r = ParseFaultRule("fail 1105 17 \"No \"\"room\"\"\" CREATE DATABASE");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, FaultRule::Kind::Fail);
    EXPECT_EQ(r->error.number, 1105);
    EXPECT_EQ(r->error.severity, 17);
    EXPECT_EQ(r->error.text, "No \"room\"");
    EXPECT_EQ(r->pattern, "CREATE DATABASE");
    r = ParseFaultRule("  delay 5 sp_who  ");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->seconds, 5);
    EXPECT_EQ(r->pattern, "sp_who");
    r = ParseFaultRule("stall 600 select 1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, FaultRule::Kind::Stall);
    EXPECT_EQ(r->seconds, 600);
    EXPECT_EQ(r->pattern, "select 1");
    r = ParseFaultRule("disconnect-late select 5");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, FaultRule::Kind::DisconnectLate);
    EXPECT_EQ(r->pattern, "select 5");
    EXPECT_FALSE(ParseFaultRule("# comment"));
    EXPECT_FALSE(ParseFaultRule("   "));
    for (const char* bad : {"delay x sp_who", "stall select 1", "explode now", "fail 1 16 unquoted x", "disconnect",
                            "fail 1 16 \"open x"}) {
        EXPECT_THROW(ParseFaultRule(bad), std::invalid_argument) << bad;
    }
}

TEST(FaultRules, MatchIgnoresLetterCase) {
    Faults f({*ParseFaultRule("disconnect drop database"), *ParseFaultRule("refuse-login Installer")}, "");
    EXPECT_TRUE(f.forBatch("DROP DATABASE [x]"));
    EXPECT_FALSE(f.forBatch("select 1"));
    EXPECT_TRUE(f.refusesLogin("installer"));
    EXPECT_FALSE(f.refusesLogin("sa"));
}

TEST(Paths, WindowsPathsMapUnderTheDataRoot) {
    EXPECT_EQ(MapPath("/r", "C:\\MyFolder\\a.mdf"), "/r/MyFolder/a.mdf");
    EXPECT_EQ(MapPath("/r", "d:\\x\\\\y.ldf"), "/r/x/y.ldf");
    EXPECT_EQ(MapPath("/r", "C:\\a\\..\\b.mdf"), "/r/b.mdf");
    EXPECT_EQ(MapPath("/r", "C:\\..\\..\\etc\\passwd"), "");
}

TEST(Names, CollationIgnoresCaseAndTrailingBlanks) {
    EXPECT_TRUE(SameName("MyDb", "MYDB  "));
    EXPECT_TRUE(SameName("Ünï", "üNÏ"));
    EXPECT_FALSE(SameName(" MyDb", "MyDb"));
    EXPECT_FALSE(SameName("a", "b"));
}

}  // namespace
}  // namespace standin
