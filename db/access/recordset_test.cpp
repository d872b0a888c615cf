#include "db/access/recordset.h"

#include <gtest/gtest.h>

#include <map>

#include "common/failure.h"
#include "db/access/access_test_fixture.h"
#include "db/access/failure_numbers.h"

namespace dbaccess::testing {
namespace {

using Value = std::optional<std::string>;

class RecordsetTest : public AccessTest {
protected:
    void SetUp() override {
        connection_ = Open();
        try {
            connection_->Execute("DROP TABLE people");  // left by an earlier test of this run
        } catch (const modTalmerin::Failure&) {}
        connection_->Execute("CREATE TABLE people (id int NOT NULL, name nvarchar(60) NULL, note varchar(20) NULL)");
        connection_->Execute(
            "INSERT INTO people VALUES (1, N'Ann', 'first'), (2, NULL, NULL), "
            "(-30, N'Zoë Ünal 名前 😀', 'x')");
    }

    // Every row of the row set as (id, name) pairs, read by the ADO walk.
    static std::vector<std::pair<Value, Value>> Walk(Recordset& rs) {
        std::vector<std::pair<Value, Value>> rows;
        while (!rs.Eof()) {
            EXPECT_FALSE(rs.Bof());
            rows.emplace_back(rs.Field("id"), rs.Field("name"));
            rs.MoveNext();
        }
        return rows;
    }

    std::unique_ptr<Connection> connection_;
};

TEST_F(RecordsetTest, EmptyRowSetIsBothBofAndEof) {
    Recordset rs;
    rs.Open("SELECT id, name FROM people WHERE id = 0", *connection_);
    EXPECT_EQ(rs.State(), kStateOpen);
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    EXPECT_THROW(rs.MoveNext(), modTalmerin::Failure);
    rs.Close();
    EXPECT_EQ(rs.State(), kStateClosed);
}

TEST_F(RecordsetTest, OneRowIsCurrentAtOnceAndEofAfterMoveNext) {
    Recordset rs;
    rs.Open("SELECT id, name FROM people WHERE id = 1", *connection_);
    EXPECT_FALSE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field("ID"), Value("1"));
    EXPECT_EQ(rs.Field("Name"), Value("Ann"));
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_FALSE(rs.Bof());
    try {
        rs.Field("id");
        ADD_FAILURE() << "a field past the last row was read";
    } catch (const modTalmerin::Failure& f) {
        EXPECT_EQ(f.Number, kNoCurrentRecord);
    }
}

TEST_F(RecordsetTest, SeveralRowsComeInOrderWithNullsAndNonAsciiText) {
    std::unique_ptr<Recordset> rs = connection_->Execute("SELECT id, name FROM people ORDER BY id DESC", kCommandText);
    ASSERT_NE(rs, nullptr);
    const std::vector<std::pair<Value, Value>> expected = {
        {Value("2"), std::nullopt}, {Value("1"), Value("Ann")}, {Value("-30"), Value("Zoë Ünal 名前 😀")}};
    EXPECT_EQ(Walk(*rs), expected);
}

TEST_F(RecordsetTest, NonAsciiTextGoesToTheServerWhole) {
    Recordset rs;
    rs.Open("SELECT id FROM people WHERE name = N'Zoë Ünal 名前 😀'", *connection_);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field("id"), Value("-30"));
}

TEST_F(RecordsetTest, ColumnNamesMatchWithoutRegardToCase) {
    Recordset rs;
    rs.Open("SELECT id AS Größe FROM people WHERE id = 1", *connection_);
    EXPECT_EQ(rs.Field("größe"), Value("1"));
    EXPECT_EQ(rs.Field("GRÖßE"), Value("1"));
}

TEST_F(RecordsetTest, StatementsRunWhileARowSetIsWalked) {
    Recordset rs;
    rs.Open("SELECT id FROM people ORDER BY id", *connection_);
    std::vector<Value> seen;
    for (; !rs.Eof(); rs.MoveNext()) {
        seen.push_back(rs.Field("id"));
        EXPECT_EQ(connection_->Execute("UPDATE people SET note = 'seen' WHERE id = " + *rs.Field("id")), nullptr);
    }
    EXPECT_EQ(seen, (std::vector<Value>{Value("-30"), Value("1"), Value("2")}));
    std::unique_ptr<Recordset> notes = connection_->Execute("SELECT COUNT(*) AS n FROM people WHERE note = 'seen'");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->Field("n"), Value("3"));
}

TEST_F(RecordsetTest, UnknownColumnIsNotFound) {
    Recordset rs;
    rs.Open("SELECT id FROM people", *connection_);
    try {
        rs.Field("nobody");
        ADD_FAILURE() << "an unknown column was read";
    } catch (const modTalmerin::Failure& f) {
        EXPECT_EQ(f.Number, kItemNotFound);
    }
}

TEST_F(RecordsetTest, SessionListReadsLikeTheKillLoopDoes) {
    testsupport::ClientSession named(Server(), "master", "somehost");
    testsupport::ClientSession anonymous(Server(), "master", "");
    Recordset rs;
    rs.Open("sp_who", *connection_);
    std::map<std::string, Value> hostBySpid;
    for (; !rs.Eof(); rs.MoveNext()) {
        const Value spid = rs.Field("spid");
        ASSERT_TRUE(spid.has_value());
        EXPECT_EQ(spid->find_first_not_of("0123456789 "), std::string::npos) << *spid;
        EXPECT_NO_THROW(rs.Field("dbname"));
        EXPECT_TRUE(rs.Field("loginame").has_value());
        std::string trimmed = *spid;
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        hostBySpid[trimmed] = rs.Field("hostname");
    }
    rs.Close();
    ASSERT_EQ(hostBySpid.count(std::to_string(named.spid())), 1u);
    ASSERT_EQ(hostBySpid.count(std::to_string(anonymous.spid())), 1u);
    const Value namedHost = hostBySpid[std::to_string(named.spid())];
    ASSERT_TRUE(namedHost.has_value());
    EXPECT_EQ(namedHost->substr(0, 8), "somehost");
    EXPECT_EQ(hostBySpid[std::to_string(anonymous.spid())], std::nullopt);
}

}  // namespace
}  // namespace dbaccess::testing
