#include "standin/engine/loop_statements.h"

#include <memory>
#include <vector>

#include "standin/text.h"

namespace standin {

namespace {

// Thrown by BREAK and CONTINUE to the loop around them.
struct LoopJump {
    bool next;  // CONTINUE
};

// Statements up to END word (END TRY, END CATCH), which is taken.
std::vector<Stmt> BlockUntil(Parser& p, Batch& batch, const char* word) {
    std::vector<Stmt> body;
    while (!(p.isWord("END") && p.isWord(word, 1))) {
        if (p.atEnd()) p.syntaxError();
        if (p.acceptSymbol(";")) continue;
        body.push_back(batch.statement(p, false));
    }
    p.next();
    p.next();
    return body;
}

}  // namespace

// WHILE condition statement
Run WhileStatement(Parser& p, Batch& batch) {
    p.expectWord("WHILE");
    Expr cond = p.condition();
    auto body = std::make_shared<Stmt>(batch.statement(p, false));
    return [cond, body](Batch& b) {
        while (Truthy(cond.eval(RowView{}))) {
            try {
                if (!b.runStatement(*body, false)) throw SqlError{{}, true};
            } catch (const LoopJump& jump) {
                if (!jump.next) break;
            }
            b.out().between();  // what the loop gave so far goes by the packet, and a cancel ends it
        }
        return Outcome{};
    };
}

Run BreakStatement(Parser& p) {
    const Token& t = p.next();
    const bool next = UpperAscii(t.text) == "CONTINUE";
    EndOfStatement(p);
    return [next](Batch&) -> Outcome { throw LoopJump{next}; };
}

// BEGIN TRY statements END TRY BEGIN CATCH statements END CATCH
Run TryStatement(Parser& p, Batch& batch) {
    p.expectWord("BEGIN");
    p.expectWord("TRY");
    auto tried = std::make_shared<std::vector<Stmt>>(BlockUntil(p, batch, "TRY"));
    p.expectWord("BEGIN");
    p.expectWord("CATCH");
    auto handler = std::make_shared<std::vector<Stmt>>(BlockUntil(p, batch, "CATCH"));
    return [tried, handler](Batch& b) {
        b.enterTry();
        try {
            for (const Stmt& s : *tried) {
                if (!b.runStatement(s, false)) break;
            }
            b.leaveTry();
            return Outcome{};
        } catch (const SqlError& e) {
            b.leaveTry();
            const std::optional<Message> outer = b.caught();
            b.setCaught(e.messages.empty() ? std::nullopt : std::optional<Message>(e.messages[0]));
            for (const Stmt& s : *handler) {
                if (!b.runStatement(s, false)) break;
            }
            b.setCaught(outer);
            return Outcome{};
        } catch (...) {
            b.leaveTry();
            throw;
        }
    };
}

}  // namespace standin
