#include "standin/engine/engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace standin {
namespace {

// The tokens of an answer that holds no result set, each as its type and its
// bytes after the type.
struct Answer {
    struct Token {
        uint8_t type;
        std::vector<uint8_t> body;
    };
    std::vector<Token> tokens;

    // The bodies of the tokens of the type, in order.
    std::vector<std::vector<uint8_t>> all(uint8_t type) const {
        std::vector<std::vector<uint8_t>> out;
        for (const Token& t : tokens) {
            if (t.type == type) out.push_back(t.body);
        }
        return out;
    }
};

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

Answer Read(const std::vector<uint8_t>& bytes, uint32_t version) {
    Answer a;
    size_t at = 0;
    while (at < bytes.size()) {
        const uint8_t type = bytes[at++];
        size_t length = 0;
        switch (type) {
            case 0xFD:
            case 0xFE:
            case 0xFF: length = version >= kTds72 ? 12 : 8; break;  // status, command, row count
            case 0x79: length = 4; break;                           // return status
            case 0xE3:
            case 0xAA:
            case 0xAB:
                length = U16(bytes, at);
                at += 2;
                break;
            default: ADD_FAILURE() << "token " << int{type}; return a;
        }
        if (length > bytes.size() - at) {
            ADD_FAILURE() << "token " << int{type} << " runs past the end";
            return a;
        }
        a.tokens.push_back(Answer::Token{type, std::vector<uint8_t>(bytes.begin() + static_cast<long>(at),
                                                                    bytes.begin() + static_cast<long>(at + length))});
        at += length;
    }
    return a;
}

class EngineAnswers : public ::testing::Test {
protected:
    Answer run(const std::string& batch, uint32_t version = kTds74) {
        TokenWriter out(version);
        Engine(state_, session_).runBatch(batch, out);
        return Read(out.bytes(), version);
    }
    ServerState state_{Settings{}};
    SessionContext session_;
};

// Each statement's DONE carries SQL Server's command code for its kind.
TEST_F(EngineAnswers, DoneCarriesTheCommandOfEachStatementKind) {
    ASSERT_EQ(run("create table t (a int)").all(0xFD).size(), 1u);
    struct Case {
        const char* batch;
        uint16_t command;
    } cases[] = {
        {"create table t2 (a int)", 0xC6},
        {"insert into t values (1)", 0xC3},
        {"update t set a = 2", 0xC5},
        {"delete from t", 0xC4},
        {"create index ix on t (a)", 0xC8},
        {"create view v as select 1", 0xCF},
        {"drop view v", 0xD0},
        {"drop table t2", 0xC7},
        {"set nocount on", 0xB9},
        {"set nocount off", 0xBA},
        {"begin tran", 0xD4},
        {"commit", 0xD5},
        {"begin tran\nrollback", 0xD2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        const auto done = run(c.batch).all(0xFD);
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(U16(done.back(), 0) & 0x02, 0) << "no error";
        EXPECT_EQ(U16(done.back(), 2), c.command);
    }
}

// A declaration has no DONE of its own; a batch of declarations alone still
// ends with one.
TEST_F(EngineAnswers, DeclareSendsNoDone) {
    const auto both = run("declare @a int = 1, @b int\nset nocount on").all(0xFD);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(U16(both[0], 2), 0xB9);
    const auto alone = run("declare @a int").all(0xFD);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(U16(alone[0], 0), kDoneFinal);
}

// The descriptor a client keeps for its later requests: 8 bytes in the new
// value when the transaction begins, in the old value when it ends; only
// the outermost BEGIN and the last COMMIT change it.
TEST_F(EngineAnswers, TransactionEnvChangeCarriesTheDescriptor) {
    const auto began = run("begin tran\nbegin tran").all(0xE3);
    ASSERT_EQ(began.size(), 1u);
    const std::vector<uint8_t>& b = began[0];
    ASSERT_EQ(b.size(), 11u);
    EXPECT_EQ(b[0], 8);
    EXPECT_EQ(b[1], 8);
    EXPECT_EQ(b[10], 0) << "no old value";
    const std::vector<uint8_t> descriptor(b.begin() + 2, b.begin() + 10);
    EXPECT_NE(descriptor, std::vector<uint8_t>(8, 0));
    EXPECT_TRUE(run("commit").all(0xE3).empty());
    const auto ended = run("commit").all(0xE3);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], (std::vector<uint8_t>{9, 0, 8, b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]}));
    // a transaction has a descriptor of its own; TDS 7.1 knows none
    const auto next = run("begin tran").all(0xE3);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NE(std::vector<uint8_t>(next[0].begin() + 2, next[0].begin() + 10), descriptor);
    const auto rolledBack = run("rollback", kTds71);
    EXPECT_TRUE(rolledBack.all(0xE3).empty());
    EXPECT_EQ(session_.transaction.count(), 0);
}

// The driver's transaction-manager requests, after their headers: begin
// (5, isolation level, name), commit (7) and rollback (8) (name, and a flag
// to begin the next), save (9, name).
TEST_F(EngineAnswers, TransactionManagerRequestsAreAnsweredAsSqlServerAnswers) {
    struct Case {
        std::vector<uint8_t> request;
        int error;          // the message's number, 0 for none
        uint8_t envChange;  // the first ENVCHANGE's type, 0 for none
        int count;          // @@TRANCOUNT after it
    } cases[] = {
        {{7, 0, 0, 0}, 3902, 0, 0},
        {{8, 0, 0, 0}, 3903, 0, 0},
        {{5, 0, 0, 2, 'a', 0, 'b', 0}, 0, 8, 1},  // begin, named "ab"
        {{9, 0, 1, 's', 0}, 0, 0, 1},             // save "s"
        {{8, 0, 1, 's', 0, 0}, 0, 0, 1},          // back to "s"
        {{7, 0, 0, 1, 0, 0}, 0, 9, 1},            // commit, and begin the next
        {{8, 0, 0, 0}, 0, 10, 0},
        {{5, 0}, 4002, 0, 0},                // cut short
        {{5, 0, 0, 9, 'a', 0}, 4002, 0, 0},  // a name longer than the request
        {{0, 0, 0, 0}, 4002, 0, 0},          // the address of a distributed transaction
        {{}, 4002, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.request));
        TokenWriter out(kTds74);
        std::vector<uint8_t> payload = {22, 0, 0, 0};  // the headers' length, and the headers themselves
        payload.resize(22, 0);
        payload.insert(payload.end(), c.request.begin(), c.request.end());
        Engine(state_, session_).transactionRequest(payload, 22, out);
        const Answer a = Read(out.bytes(), kTds74);
        const auto errors = a.all(0xAA);
        EXPECT_EQ(errors.empty() ? 0 : errors[0][0] | (errors[0][1] << 8), c.error);
        const auto changes = a.all(0xE3);
        EXPECT_EQ(changes.empty() ? 0 : changes[0][0], c.envChange);
        ASSERT_EQ(a.all(0xFD).size(), 1u);
        EXPECT_EQ(U16(a.all(0xFD)[0], 0), c.error == 0 ? kDoneFinal : kDoneError);
        EXPECT_EQ(session_.transaction.count(), c.count);
    }
}

}  // namespace
}  // namespace standin
