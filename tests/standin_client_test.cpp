// The SQL Server stand-in as a client sees it: through unixODBC and FreeTDS's
// "SQL Server" driver, and through FreeTDS's own tsql.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/odbc.h"
#include "tests/support/standin_harness.h"

namespace {

using testsupport::ClientSession;
using testsupport::StandIn;

std::string CreateStatement(const std::string& name, const std::string& folder, const std::string& size = "100",
                            const std::string& logSize = "30") {
    auto ident = [](const std::string& v) {
        std::string out = "[";
        for (char c : v) {
            out += c;
            if (c == ']') out += ']';
        }
        return out + "]";
    };
    auto literal = [](const std::string& v) {
        std::string out = "'";
        for (char c : v) {
            out += c;
            if (c == '\'') out += '\'';
        }
        return out + "'";
    };
    return "CREATE DATABASE " + ident(name) + " ON (NAME = " + ident(name + "_dat") +
           ", FILENAME = " + literal(folder + "\\" + name + "dat.mdf") + ", SIZE = " + size +
           ", FILEGROWTH = 10) LOG ON (NAME = " + ident(name + "_log") +
           ", FILENAME = " + literal(folder + "\\" + name + "log.ldf") + ", SIZE = " + logSize +
           "MB, FILEGROWTH = 5MB)";
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class StandInClient : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<StandIn>();
        master_ = std::make_unique<ClientSession>(*server_, "Master");
    }
    // The server-side folder for C:\<name>, made empty.
    std::string folder(const std::string& name) {
        const std::string path = server_->serverPath("C:\\" + name);
        mkdir(path.c_str(), 0755);
        return "C:\\" + name;
    }
    std::unique_ptr<StandIn> server_;
    std::unique_ptr<ClientSession> master_;
};

TEST_F(StandInClient, LoginIsCheckedByNameAndPassword) {
    struct Case {
        std::string user, password, database;
        long native;
        std::string text;
    } cases[] = {
        {"sa", "secret", "Master", 0, ""},
        {"sa", "wrong", "Master", 18456, "Login failed for user 'sa'."},
        {"SA", "secret", "Master", 18456, "Login failed for user 'SA'."},
        {"nobody", "secret", "Master", 18456, "Login failed for user 'nobody'."},
        {"sa", "secret", "nosuchdb", 4060,
         "Cannot open database \"nosuchdb\" requested by the login. The login failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + "/" + c.password + "/" + c.database);
        const auto r = testsupport::TryConnect(server_->connectionString(c.user, c.password, c.database));
        EXPECT_EQ(r.ok, c.native == 0);
        if (c.native == 0) continue;
        bool found = false;
        for (const auto& d : r.diagnostics) {
            if (d.nativeError != c.native) continue;
            found = true;
            EXPECT_EQ(d.message, "[FreeTDS][SQL Server]" + c.text);
            EXPECT_EQ(d.sqlState, "42000");
        }
        EXPECT_TRUE(found) << r.message;
    }
}

TEST_F(StandInClient, StatementErrorsCarrySqlServersNumbersAndTexts) {
    const std::string self = std::to_string(master_->spid());
    ASSERT_TRUE(master_->execute("create table t1 (a int)").ok);
    struct Case {
        std::string sql;
        long native;
        std::string text;
    } cases[] = {
        {"DROP DATABASE [nope]", 3701,
         "Cannot drop the database 'nope', because it does not exist or you do not have permission."},
        {"DROP DATABASE [master]", 3708, "Cannot drop the database 'master' because it is a system database."},
        {"KILL 9999", 6106, "Process ID 9999 is not an active process ID."},
        {"KILL " + self, 6104, "Cannot use KILL to kill your own process."},
        {"KILL 2", 6107, "Only user processes can be killed."},
        {"select * from nothere", 208, "Invalid object name 'nothere'."},
        {"select * from dbo.nothere", 208, "Invalid object name 'dbo.nothere'."},
        {"USE nope", 911, "Database 'nope' does not exist. Make sure that the name is entered correctly."},
        {"create table t1 (b int)", 2714, "There is already an object named 't1' in the database."},
        {"select from", 156, "Incorrect syntax near the keyword 'from'."},
        {"select 1 +", 102, "Incorrect syntax near '+'."},
        {"CREATE DATABASE [x] ON (NAME = [x_dat], FILENAME = 'C:\\x.mdf', SIZE = abc)", 102,
         "Incorrect syntax near 'abc'."},
        {"select 'abc", 105, "Unclosed quotation mark after the character string 'abc'."},
        {"select 1 /* open", 113, "Missing end comment mark '*/'."},
        {"frobnicate 1", 2812, "Could not find stored procedure 'frobnicate'."},
        {"select nosuchfunc(1)", 195, "'nosuchfunc' is not a recognized built-in function name."},
        {"raiserror('Custom %s failure', 16, 1, 'install')", 50000, "Custom install failure"},
        {"CREATE DATABASE [" + std::string(129, 'd') + "]", 103,
         "The identifier that starts with '" + std::string(128, 'd') + "' is too long. Maximum length is 128."},
        {"select 1 as \"" + std::string(200, 'q') + "\"", 103,
         "The identifier that starts with '" + std::string(128, 'q') + "' is too long. Maximum length is 128."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto r = master_->execute(c.sql);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.nativeError, c.native);
        EXPECT_EQ(r.message, "[FreeTDS][SQL Server]" + c.text);
    }
    EXPECT_TRUE(master_->alive());
}

TEST_F(StandInClient, SyntaxErrorAnywhereRunsNothingOfTheBatch) {
    const auto r = master_->execute("create table t2 (a int)\nselect from");
    EXPECT_EQ(r.nativeError, 156);
    EXPECT_TRUE(master_->execute("create table t2 (a int)").ok) << "the first statement must not have run";
}

TEST_F(StandInClient, CreateDatabaseMakesSizedFilesAndDropRemovesThem) {
    const std::string f = folder("MyFolder");
    ASSERT_TRUE(master_->execute(CreateStatement("MyDatabase", f)).ok);
    const std::string mdf = server_->serverPath(f + "\\MyDatabasedat.mdf");
    const std::string ldf = server_->serverPath(f + "\\MyDatabaselog.ldf");
    struct stat st {};
    ASSERT_EQ(stat(mdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100LL * 1024 * 1024);
    EXPECT_LT(st.st_blocks * 512, 1024 * 1024) << "files are sparse";
    ASSERT_EQ(stat(ldf.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 30LL * 1024 * 1024);
    const auto again = master_->execute(CreateStatement("mydatabase", f));
    EXPECT_EQ(again.nativeError, 1801);
    EXPECT_EQ(again.message,
              "[FreeTDS][SQL Server]Database 'mydatabase' already exists. Choose a different database name.");
    ASSERT_TRUE(master_->execute("DROP DATABASE [MyDatabase]").ok);
    EXPECT_FALSE(testsupport::FileExists(mdf));
    EXPECT_FALSE(testsupport::FileExists(ldf));
}

TEST_F(StandInClient, CreateDatabaseFailsAsSqlServerDoes) {
    const std::string f = folder("Data");
    const std::string locked = folder("Locked");
    chmod(server_->serverPath(locked).c_str(), 0555);
    testsupport::WriteFile(server_->serverPath(f + "\\Takendat.mdf"), "x");
    struct Case {
        std::string sql;
        long native;
        std::string text;
    } cases[] = {
        {CreateStatement("A", "C:\\Missing"), 5133,
         "Directory lookup for the file \"C:\\Missing\\Adat.mdf\" failed with the operating system error 3(The system "
         "cannot find the path specified.)."},
        {CreateStatement("B", locked), 5123,
         "CREATE FILE encountered operating system error 5(Access is denied.) while attempting to open or create the "
         "physical file 'C:\\Locked\\Bdat.mdf'."},
        {CreateStatement("Taken", f), 5170,
         "Cannot create file 'C:\\Data\\Takendat.mdf' because it already exists. Change the file path or the file "
         "name, and retry the operation."},
        {CreateStatement("Small", f, "1"), 1803,
         "The CREATE DATABASE statement failed. The primary file must be at least 8 MB to accommodate a copy of the "
         "model database."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto r = master_->execute(c.sql);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.nativeError, c.native);
        EXPECT_EQ(r.message, "[FreeTDS][SQL Server]" + c.text);
        if (c.native != 1803) {
            ASSERT_EQ(r.diagnostics.size(), 2u);
            EXPECT_EQ(r.diagnostics[1].nativeError, 1802);
        }
    }
    // nothing was left behind by the failed creations
    EXPECT_TRUE(
        master_->execute("select * from sysdatabases where name = 'A' or name = 'B' or name = 'Small'").rows.empty());
    EXPECT_FALSE(testsupport::FileExists(server_->serverPath(f + "\\Takenlog.ldf")));
}

TEST(StandInLogins, LoginWithoutCreateRightGets262) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    testsupport::StandInOptions o;
    o.logins = {testsupport::Login{"installer", "pw", false}};
    StandIn server(o);
    ClientSession s(server, "master");
    const auto r = s.execute(CreateStatement("X", "C:\\"));
    EXPECT_EQ(r.nativeError, 262);
    EXPECT_EQ(r.message, "[FreeTDS][SQL Server]CREATE DATABASE permission denied in database 'master'.");
}

TEST_F(StandInClient, NamesWithQuotesBracketsBlanksAndNonAsciiRoundTrip) {
    const std::string f = folder("Names");
    for (const std::string name : {"O'Brien", "a]b", "with  blanks", "Ünïcødé Δ"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(master_->execute(CreateStatement(name, f)).ok)
            << master_->execute(CreateStatement(name, f)).message;
        std::string quoted;
        for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        // the collation ignores letter case and trailing blanks
        std::string upper = quoted;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return c < 0x80 ? std::toupper(c) : c; });
        for (const std::string& q : {quoted, upper + "   "}) {
            const auto found = master_->execute("select * from sysdatabases where name = N'" + q + "'");
            ASSERT_TRUE(found.ok) << found.message;
            ASSERT_EQ(found.rows.size(), 1u) << q;
            EXPECT_EQ(found.rows[0][0], name);
            EXPECT_EQ(found.columns[0], "name");
        }
        EXPECT_TRUE(testsupport::FileExists(server_->serverPath(f + "\\" + name + "dat.mdf")));
        ClientSession inside(*server_, name);
        EXPECT_EQ(inside.execute("select db_name()").rows.at(0).at(0), name);
        const auto drop = master_->execute("DROP DATABASE [" + (name == "a]b" ? std::string("a]]b") : name) + "]");
        EXPECT_EQ(drop.nativeError, 3702);
        EXPECT_EQ(drop.message,
                  "[FreeTDS][SQL Server]Cannot drop database \"" + name + "\" because it is currently in use.");
    }
}

TEST_F(StandInClient, SpWhoListsSessionsAndKillEndsThem) {
    const std::string f = folder("W");
    ASSERT_TRUE(master_->execute(CreateStatement("Busy", f)).ok);
    ClientSession named(*server_, "Busy", "WORKSTATION7");
    ClientSession nameless(*server_, "busy", "");
    const auto who = master_->execute("sp_who");
    ASSERT_TRUE(who.ok) << who.message;
    const std::vector<std::string> columns = {"spid", "ecid",   "status", "loginame",  "hostname",
                                              "blk",  "dbname", "cmd",    "request_id"};
    EXPECT_EQ(who.columns, columns);
    int background = 0;
    bool sawNamed = false;
    bool sawNameless = false;
    for (const auto& row : who.rows) {
        if (row[6] == "<null>") ++background;
        if (std::stoi(row[0]) == named.spid()) {
            sawNamed = true;
            EXPECT_EQ(Trimmed(row[4]), "WORKSTATION7");
            EXPECT_EQ(row[6], "Busy");
            EXPECT_EQ(row[3], "sa");
        }
        if (std::stoi(row[0]) == nameless.spid()) {
            sawNameless = true;
            EXPECT_EQ(row[4], "<null>");
        }
    }
    EXPECT_TRUE(sawNamed);
    EXPECT_TRUE(sawNameless);
    EXPECT_GE(background, 3);
    EXPECT_EQ(master_->execute("DROP DATABASE [Busy]").nativeError, 3702);
    EXPECT_TRUE(master_->execute("KILL " + std::to_string(named.spid())).ok);
    EXPECT_TRUE(master_->execute("KILL " + std::to_string(nameless.spid())).ok);
    EXPECT_FALSE(named.alive());
    EXPECT_FALSE(nameless.alive());
    EXPECT_TRUE(master_->execute("DROP DATABASE [Busy]").ok);
}

TEST_F(StandInClient, FiveHundredSessionsAreListedAndKilledOneByOne) {
    const std::string f = folder("Many");
    ASSERT_TRUE(master_->execute(CreateStatement("Crowd", f)).ok);
    std::vector<std::unique_ptr<ClientSession>> sessions;
    for (int i = 0; i < 500; ++i)
        sessions.push_back(std::make_unique<ClientSession>(*server_, "Crowd", "h" + std::to_string(i)));
    auto who = master_->execute("sp_who");
    std::vector<std::string> inCrowd;
    for (const auto& row : who.rows) {
        if (row[6] == "Crowd") inCrowd.push_back(row[0]);
    }
    ASSERT_EQ(inCrowd.size(), 500u);
    for (const std::string& spid : inCrowd) ASSERT_TRUE(master_->execute("KILL " + spid).ok) << spid;
    who = master_->execute("sp_who");
    for (const auto& row : who.rows) EXPECT_NE(row[6], "Crowd");
    EXPECT_FALSE(sessions.front()->alive());
    EXPECT_FALSE(sessions.back()->alive());
    EXPECT_TRUE(master_->execute("DROP DATABASE [Crowd]").ok);
}

TEST_F(StandInClient, UsePrintRaiserrorAndLiterals) {
    const std::string f = folder("U");
    ASSERT_TRUE(master_->execute(CreateStatement("Other", f)).ok);
    const auto use = master_->execute("USE [other]");
    EXPECT_TRUE(use.ok);
    EXPECT_NE(std::find(use.messages.begin(), use.messages.end(),
                        "[FreeTDS][SQL Server]Changed database context to 'Other'."),
              use.messages.end());
    auto r = master_->execute("select db_name(), 42 as answer, 'it''s', N'ß', null");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0], (std::vector<std::string>{"Other", "42", "it's", "ß", "<null>"}));
    EXPECT_EQ(r.columns[1], "answer");
    r = master_->execute("PRINT 'step ' + 'one'");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, std::vector<std::string>{"[FreeTDS][SQL Server]step one"});
    r = master_->execute("RAISERROR('just news', 10, 1)");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, std::vector<std::string>{"[FreeTDS][SQL Server]just news"});
    r = master_->execute("RAISERROR('bad', 16, 1)");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.nativeError, 50000);
}

TEST_F(StandInClient, ObjectCatalogueBehavesLikeAnInstallScriptsDatabase) {
    const std::string f = folder("App");
    ASSERT_TRUE(master_->execute(CreateStatement("App", f)).ok);
    ClientSession app(*server_, "App");
    ASSERT_TRUE(
        app.execute("CREATE TABLE [dbo].[Items] (id int identity(1,1) primary key, name nvarchar(50) not null)").ok);
    EXPECT_TRUE(app.execute("CREATE VIEW vItems AS SELECT name FROM Items").ok);
    EXPECT_TRUE(app.execute("create procedure dbo.AddItem @n nvarchar(50) as insert into Items (name) values (@n)").ok);
    EXPECT_TRUE(app.execute("CREATE FUNCTION dbo.Twice (@x int) RETURNS int AS BEGIN RETURN @x * 2 END").ok);
    EXPECT_TRUE(app.execute("CREATE TRIGGER trItems ON Items FOR INSERT AS SET NOCOUNT ON").ok);
    EXPECT_EQ(app.execute("create view vItems as select 1").nativeError, 2714);
    EXPECT_EQ(app.execute("create table Items (x int)").nativeError, 2714);
    EXPECT_EQ(app.execute("CREATE TRIGGER trNone ON Missing FOR INSERT AS SET NOCOUNT ON").nativeError, 8197);
    EXPECT_EQ(app.execute("select 1\ncreate view v2 as select 1").nativeError, 111);
    EXPECT_TRUE(app.execute("insert into Items (name) values (N'first'), (N'second')").ok);
    EXPECT_TRUE(app.execute("INSERT Items VALUES ('third')").ok);
    auto rows = app.execute("select id, name from Items where name <> 'second' order by id desc");
    ASSERT_TRUE(rows.ok) << rows.message;
    EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"3", "third"}, {"1", "first"}}));
    EXPECT_EQ(app.execute("insert into Items (nosuch) values (1)").nativeError, 207);
    EXPECT_EQ(app.execute("insert into Items (name) values (null)").nativeError, 515);
    EXPECT_EQ(app.execute("insert into Missing values (1)").nativeError, 208);
    EXPECT_TRUE(app.execute("exec AddItem N'x'").ok);
    EXPECT_TRUE(app.execute("CREATE OR ALTER PROCEDURE AddItem AS SELECT 1").ok);
    EXPECT_EQ(app.execute("ALTER PROCEDURE NoSuchProc AS SELECT 1").nativeError, 208);
    EXPECT_EQ(app.execute("exec NoSuchProc").nativeError, 2812);
    EXPECT_EQ(app.execute("if exists (select * from sysobjects where id = object_id(N'[dbo].[Items]') and "
                          "OBJECTPROPERTY(id, N'IsUserTable') = 1) print 'there'")
                  .messages,
              std::vector<std::string>{"[FreeTDS][SQL Server]there"});
    EXPECT_TRUE(app.execute("ALTER TABLE Items ADD price int NULL, note varchar(20)").ok);
    EXPECT_TRUE(
        app.execute("ALTER TABLE Items ADD CONSTRAINT fk FOREIGN KEY (id) REFERENCES Items (id) ON DELETE CASCADE").ok);
    EXPECT_TRUE(app.execute("insert into Items (name, price) values ('priced', 5)").ok);
    EXPECT_EQ(app.execute("select price from Items where name = 'priced'").rows,
              (std::vector<std::vector<std::string>>{{"5"}}));
    EXPECT_EQ(app.execute("ALTER TABLE Missing ADD x int").nativeError, 4902);
    EXPECT_TRUE(app.execute("CREATE UNIQUE NONCLUSTERED INDEX ixName ON dbo.Items (name)").ok);
    EXPECT_EQ(app.execute("CREATE INDEX ix ON Missing (a)").nativeError, 1088);
    EXPECT_TRUE(app.execute("GRANT EXECUTE ON dbo.AddItem TO public").ok);
    EXPECT_EQ(app.execute("GRANT SELECT ON Missing TO public").nativeError, 15151);
    EXPECT_EQ(app.execute("DECLARE @n int = 2, @s varchar(10)\nSET @s = 'n='\nIF @n > 1 BEGIN PRINT @s + 'big' END "
                          "ELSE PRINT 'small'")
                  .messages,
              std::vector<std::string>{"[FreeTDS][SQL Server]n=big"});
    EXPECT_EQ(app.execute("SET @undeclared = 1").nativeError, 137);
    EXPECT_EQ(app.execute("drop view Items").nativeError, 3705);
    EXPECT_TRUE(app.execute("DROP TABLE Items").ok);
    EXPECT_EQ(app.execute("select * from Items").nativeError, 208);
    auto drop = app.execute("drop table Items");
    EXPECT_EQ(drop.nativeError, 3701);
    EXPECT_EQ(
        drop.message,
        "[FreeTDS][SQL Server]Cannot drop the table 'Items', because it does not exist or you do not have permission.");
    EXPECT_TRUE(app.execute("drop view vItems; drop procedure AddItem; drop function Twice").ok);
    // the master database keeps its own catalogue
    EXPECT_EQ(master_->execute("drop view vItems").nativeError, 3701);
}

using Rows = std::vector<std::vector<std::string>>;

// A database with a filled table, for what a transaction changes.
class StandInTransactions : public StandInClient {
protected:
    void SetUp() override {
        StandInClient::SetUp();
        ASSERT_TRUE(master_->execute(CreateStatement("Tx", folder("Tx"))).ok);
        app_ = std::make_unique<ClientSession>(*server_, "Tx");
        ASSERT_TRUE(app_->execute("create table kept (id int identity(1,1), v varchar(10))\n"
                                  "insert into kept (v) values ('a'), ('b')")
                        .ok);
    }
    Rows rows(const std::string& sql) {
        const auto r = app_->execute(sql);
        EXPECT_TRUE(r.ok) << sql << ": " << r.message;
        return r.rows;
    }
    // What the objects and rows of the database are, as one text.
    std::string contents() {
        std::string out;
        for (const auto& row : rows("select name, xtype from sysobjects order by name")) out += row[0] + " ";
        for (const auto& row : rows("select id, v from kept order by id")) out += row[0] + "=" + row[1] + " ";
        return out;
    }
    std::unique_ptr<ClientSession> app_;
};

TEST_F(StandInTransactions, RollbackLeavesNothingOfWhatTheTransactionMade) {
    const std::string before = contents();
    const auto r = app_->execute(
        "BEGIN TRANSACTION install\n"
        "create table made (a int)\n"
        "insert into made values (1)\n"
        "insert into kept (v) values ('c')\n"
        "update kept set v = 'changed' where id = 1\n"
        "delete from kept where id = 2\n"
        "alter table kept add extra int\n"
        "select @@trancount");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.rows, (Rows{{"1"}}));
    ASSERT_TRUE(app_->execute("create view vMade as select a from made").ok);
    ASSERT_TRUE(app_->execute("create procedure pMade as select 1").ok);
    EXPECT_NE(contents().find("pMade"), std::string::npos);
    ASSERT_TRUE(app_->execute("ROLLBACK TRANSACTION install").ok);
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"0"}}));
    EXPECT_EQ(app_->execute("select extra from kept").nativeError, 207) << "the added column is gone";
    // identity values drawn inside the transaction are not given back
    ASSERT_TRUE(app_->execute("insert into kept (v) values ('d')").ok);
    EXPECT_EQ(rows("select id from kept where v = 'd'"), (Rows{{"4"}}));
    const std::string filled = contents();
    ASSERT_TRUE(app_->execute("begin tran\ndrop table kept\ncreate table kept (other int)").ok);
    ASSERT_TRUE(app_->execute("rollback").ok);
    EXPECT_EQ(contents(), filled) << "a dropped table comes back with its rows";
}

TEST_F(StandInTransactions, NestingCommitsAndSavepointsCountAsSqlServerCounts) {
    const std::string before = contents();
    EXPECT_EQ(rows("begin tran\nbegin tran\nselect @@trancount"), (Rows{{"2"}}));
    EXPECT_EQ(rows("insert into kept (v) values ('x')\ncommit\nselect @@trancount"), (Rows{{"1"}}));
    EXPECT_EQ(rows("save transaction half\ninsert into kept (v) values ('y')\ncreate table t (a int)\n"
                   "rollback transaction half\nselect v from kept where v > 'b' order by v"),
              (Rows{{"x"}}))
        << "back to the savepoint: the row before it stays";
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"1"}}));
    EXPECT_EQ(rows("select count(*) from sysobjects where name = 't'"), (Rows{{"0"}}));
    ASSERT_TRUE(app_->execute("rollback").ok);
    EXPECT_EQ(contents(), before) << "the inner commit did not keep its row";
    ASSERT_TRUE(app_->execute("begin tran\ninsert into kept (v) values ('z')\ncommit work").ok);
    ClientSession other(*server_, "Tx");
    EXPECT_EQ(other.execute("select v from kept where v = 'z'").rows, (Rows{{"z"}}));
}

TEST_F(StandInTransactions, StatementsRefusedAsSqlServerRefusesThem) {
    struct Case {
        std::string sql;
        long native;
        std::string text;
    } cases[] = {
        {"COMMIT", 3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"ROLLBACK TRAN", 3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"SAVE TRAN s", 628, "Cannot issue SAVE TRANSACTION when there is no active transaction."},
        {"BEGIN TRAN outer_one\nROLLBACK TRAN OUTER_ONE", 6401,
         "Cannot roll back OUTER_ONE. No transaction or savepoint of that name was found."},
        {"BEGIN TRAN\n" + CreateStatement("Inside", "C:\\Tx"), 226,
         "CREATE DATABASE statement not allowed within multi-statement transaction."},
        {"BEGIN TRAN\nDROP DATABASE [Tx]", 226,
         "DROP DATABASE statement not allowed within multi-statement transaction."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto r = master_->execute(c.sql);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.nativeError, c.native);
        EXPECT_EQ(r.message, "[FreeTDS][SQL Server]" + c.text);
        master_->execute("if @@trancount > 0 rollback");
    }
    EXPECT_EQ(master_->execute("select count(*) from sysdatabases where name = 'Inside'").rows, (Rows{{"0"}}));
}

TEST_F(StandInTransactions, TheDriversTransactionsAreTheServers) {
    // FreeTDS speaks the transaction-manager requests from TDS 7.2 on, and
    // follows the transaction by the descriptor the server sends back.
    const std::string before = contents();
    ASSERT_TRUE(app_->setAutocommit(false).ok);
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"1"}}));
    ASSERT_TRUE(app_->execute("insert into kept (v) values ('gone')\ncreate table gone (a int)").ok);
    const auto rolledBack = app_->endTransaction(false);
    ASSERT_TRUE(rolledBack.ok) << rolledBack.message;
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"1"}})) << "the driver begins the next one";
    ASSERT_TRUE(app_->execute("insert into kept (v) values ('kept')").ok);
    ASSERT_TRUE(app_->endTransaction(true).ok);
    ASSERT_TRUE(app_->setAutocommit(true).ok);
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"0"}}));
    ClientSession other(*server_, "Tx");
    EXPECT_EQ(other.execute("select v from kept where id = 4").rows, (Rows{{"kept"}}));
}

// jTDS and Microsoft's JDBC driver turn auto-commit off with SET
// IMPLICIT_TRANSACTIONS ON and end with IF @@TRANCOUNT > 0 COMMIT/ROLLBACK.
TEST_F(StandInTransactions, ImplicitTransactionsBeginWithTheFirstStatementThatNeedsOne) {
    const std::string before = contents();
    ASSERT_TRUE(app_->execute("SET IMPLICIT_TRANSACTIONS ON").ok);
    ASSERT_TRUE(app_->execute("select 1 as one").ok);
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"0"}})) << "a SELECT of no table begins none";
    ASSERT_TRUE(app_->execute("insert into kept (v) values ('implicit')").ok);
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"1"}}));
    ASSERT_TRUE(app_->execute("IF @@TRANCOUNT > 0 ROLLBACK TRAN").ok);
    EXPECT_EQ(contents(), before);  // its SELECTs from tables began the next one
    ASSERT_TRUE(app_->execute("IF @@TRANCOUNT > 0 ROLLBACK TRAN").ok);
    EXPECT_EQ(rows("begin tran\nselect @@trancount"), (Rows{{"2"}})) << "BEGIN TRAN begins two";
    ASSERT_TRUE(app_->execute("rollback").ok);
    EXPECT_EQ(master_->execute("SET ANSI_DEFAULTS ON").nativeError, 0);
    const auto create = master_->execute(CreateStatement("Implicit", "C:\\Tx"));
    EXPECT_EQ(create.nativeError, 226) << "the statement begins a transaction, which it may not run in";
    ASSERT_TRUE(master_->execute("IF @@TRANCOUNT > 0 ROLLBACK\nSET IMPLICIT_TRANSACTIONS OFF").ok);
    ASSERT_TRUE(app_->execute("SET IMPLICIT_TRANSACTIONS OFF\ninsert into kept (v) values ('auto')").ok);
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"0"}}));
}

// Install scripts that wrap themselves in SET XACT_ABORT ON and a
// transaction: their first failing statement leaves nothing behind.
TEST_F(StandInTransactions, XactAbortEndsTheBatchAndRollsBackAtAnError) {
    const std::string failing =
        "begin tran\ninsert into kept (v) values ('in')\ninsert into kept (id, v) values (9, 'bad')\n"
        "insert into kept (v) values ('after')\ncommit";
    const std::string before = contents();
    EXPECT_EQ(app_->execute("set xact_abort on\n" + failing).nativeError, 544);
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"0"}}));
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(
        app_->execute("insert into kept (id, v) values (9, 'bad')\ninsert into kept (v) values ('never')").nativeError,
        544);
    EXPECT_EQ(rows("select count(*) from kept where v = 'never'"), (Rows{{"0"}})) << "the batch ended";
    // RAISERROR is not such an error
    EXPECT_EQ(app_->execute("begin tran\ninsert into kept (v) values ('raised')\nraiserror('told', 16, 1)\ncommit")
                  .nativeError,
              50000);
    EXPECT_EQ(rows("select @@trancount"), (Rows{{"0"}}));
    EXPECT_EQ(rows("select count(*) from kept where v = 'raised'"), (Rows{{"1"}}));
    // and without it the batch goes on to its COMMIT
    EXPECT_EQ(app_->execute("set xact_abort off\n" + failing).nativeError, 544);
    EXPECT_EQ(rows("select count(*) from kept where v = 'in' or v = 'after'"), (Rows{{"2"}}));
}

TEST_F(StandInTransactions, ASessionThatEndsInsideATransactionLeavesNothingBehind) {
    const std::string before = contents();
    {
        ClientSession leaving(*server_, "Tx");
        ASSERT_TRUE(leaving.execute("begin tran\ncreate table half (a int)\ninsert into kept (v) values ('half')").ok);
    }
    ClientSession killed(*server_, "Tx");
    ASSERT_TRUE(killed.execute("begin tran\ndelete from kept").ok);
    ASSERT_TRUE(master_->execute("KILL " + std::to_string(killed.spid())).ok);
    EXPECT_FALSE(killed.alive());
    // the session's thread puts the rows back as it ends
    for (int i = 0; i < 100 && contents() != before; ++i) usleep(20000);
    EXPECT_EQ(contents(), before);
}

// varchar and char values travel in the collation's code page, 1252; a
// character it lacks is "?", as SQL Server stores it.
TEST_F(StandInClient, EightBitTextTravelsInCodePage1252) {
    const std::string text = "\u20AC \u0160 \u201Cx\u201D \u00E9";  // € Š “x” é: all in 1252, not in Latin-1
    ASSERT_TRUE(master_->execute("create table texts (k int, v varchar(20), c char(5), n nchar(3))").ok);
    struct Case {
        std::string insert;  // the values of k, v, c, n
        std::vector<std::string> expected;
    } cases[] = {
        {"1, N'" + text + "', N'\u20ACb', N'\u0394'", {text, "\u20ACb   ", "\u0394  "}},
        {"2, '" + text + "', 'ab', 'x'", {text, "ab   ", "x  "}},
        {"3, N'\u0394\u4E2D\u00FF', N'\u0394', N'\u4E2D'", {"??\u00FF", "?    ", "\u4E2D  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insert);
        ASSERT_TRUE(master_->execute("insert into texts values (" + c.insert + ")").ok);
        const auto r = master_->execute("select v, c, n from texts where k = " + c.insert.substr(0, 1));
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0], c.expected);
    }
    EXPECT_EQ(master_->execute("select c + 'x', len(c), n + N'x' from texts where k = 2").rows,
              (std::vector<std::vector<std::string>>{{"ab   x", "2", "x  x"}}))
        << "char(n) and nchar(n) are stored padded";
    // literals without N are varchar; parameters bound as varchar come in 1252
    EXPECT_EQ(master_->execute("select '" + text + "', '\u0394', N'\u0394'").rows,
              (std::vector<std::vector<std::string>>{{text, "?", "\u0394"}}));
    const auto bound = master_->executePrepared("select v from texts where v = ?", {{text}});
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].rows, (std::vector<std::vector<std::string>>{{text}, {text}})) << bound[0].message;
}

TEST_F(StandInClient, PreparedStatementsRunAgainByTheirHandleWithTheirParameterTypes) {
    ASSERT_TRUE(master_
                    ->execute("create table numbers (n int, word varchar(10))\n"
                              "insert into numbers values (1, 'one'), (2, 'two'), (3, 'three')")
                    .ok);
    const auto runs = master_->executePrepared("select word from numbers where n = ? or word = ?",
                                               {{"1", "none"}, {"2", "three"}, {"9", "none"}});
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].rows, (std::vector<std::vector<std::string>>{{"one"}})) << runs[0].message;
    EXPECT_EQ(runs[1].rows, (std::vector<std::vector<std::string>>{{"two"}, {"three"}})) << runs[1].message;
    EXPECT_TRUE(runs[2].ok) << runs[2].message;
    EXPECT_TRUE(runs[2].rows.empty());
    // prepared once, run again by its handle
    const auto log = server_->statements();
    EXPECT_EQ(std::count(log.begin(), log.end(), "select word from numbers where n = @P1 or word = @P2"), 3);
}

TEST_F(StandInClient, BuiltinsHaveSqlServersTypes) {
    const auto r = master_->execute("select @@version, db_name(), 'abc', N'abc', @@spid");
    ASSERT_TRUE(r.ok) << r.message;
    const std::vector<std::pair<int, unsigned long>> types = {
        {SQL_WVARCHAR, 300}, {SQL_WVARCHAR, 128}, {SQL_VARCHAR, 3}, {SQL_WVARCHAR, 3}, {SQL_SMALLINT, 5}};
    EXPECT_EQ(r.columnTypes, types);
    EXPECT_EQ(r.rows.at(0).at(0).rfind("Microsoft SQL Server ", 0), 0u);
}

TEST_F(StandInClient, ExecSetsTheReturnStatusVariable) {
    ASSERT_TRUE(master_->execute("create procedure Done1 as set nocount on").ok);
    auto r = master_->execute("declare @rc int = 7\nexec @rc = Done1\nselect @rc as rc");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.rows, (std::vector<std::vector<std::string>>{{"0"}}));
    r = master_->execute("declare @rc int = 7\nexecute @rc = sp_who\nselect @rc");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(master_->execute("exec @nowhere = Done1").nativeError, 137);
    EXPECT_EQ(master_->execute("declare @rc int\nexec @rc = NoSuchProc").nativeError, 2812);
}

TEST_F(StandInClient, StatementLogHoldsExactlyWhatArrived) {
    const std::string batch = "select 1 -- note\r\n\tselect 'a\\b'";
    ASSERT_TRUE(master_->execute(batch).ok);
    const auto log = server_->statementLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text, batch);
    EXPECT_EQ(log.back().spid, master_->spid());
}

TEST_F(StandInClient, LongBatchesAndAnswersSpanManyPackets) {
    const std::string text(6000, 'x');
    std::string body;
    for (int i = 0; i < 2000; ++i) body += " -- line " + std::to_string(i) + "\n";
    ASSERT_TRUE(master_->execute("create view vLong as select 1 as one" + body).ok);
    const auto r = master_->execute("select '" + text + "', N'" + text.substr(0, 3000) + "'" + body);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], text);
    EXPECT_EQ(r.rows[0][1], text.substr(0, 3000));
}

TEST_F(StandInClient, WaitforAnswersTheClientsCancel) {
    master_->setQueryTimeout(1);
    const auto r = master_->execute("WAITFOR DELAY '00:00:30'");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.sqlState, "HYT00");
    master_->setQueryTimeout(0);
    EXPECT_TRUE(master_->alive()) << "the session goes on after a cancel";
}

class StandInFaults : public StandInClient {
protected:
    void SetUp() override {
        if (testsupport::RealServerGiven()) GTEST_SKIP() << "needs the stand-in";
        StandInClient::SetUp();
    }
};

TEST_F(StandInFaults, RefusedLogin) {
    server_->setFaults({testsupport::Fault::RefuseLogin("sa")});
    const auto r = testsupport::TryConnect(server_->connectionString());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.nativeError, 18456);
    server_->clearFaults();
    EXPECT_TRUE(testsupport::TryConnect(server_->connectionString()).ok);
}

TEST_F(StandInFaults, DelayedStatementReachesTheClientsTimeout) {
    server_->setFaults({testsupport::Fault::Delay("sp_who", 20)});
    master_->setQueryTimeout(1);
    const auto r = master_->execute("sp_who");
    EXPECT_EQ(r.sqlState, "HYT00");
    server_->clearFaults();
    master_->setQueryTimeout(0);
    EXPECT_TRUE(master_->execute("sp_who").ok);
}

TEST_F(StandInFaults, ConnectionClosedInTheMiddleOfAStatement) {
    server_->setFaults({testsupport::Fault::Disconnect("DROP DATABASE")});
    const auto r = master_->execute("DROP DATABASE [x]");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.nativeError, 20017) << "FreeTDS's own number: unexpected EOF from the server";
    EXPECT_FALSE(master_->alive());
}

TEST_F(StandInFaults, StatementFailsWithAChosenError) {
    server_->setFaults({testsupport::Fault::Fail("create database", 1105, 17, "Could not allocate \"space\".")});
    const auto r = master_->execute(CreateStatement("Full", "C:\\"));
    EXPECT_EQ(r.nativeError, 1105);
    EXPECT_EQ(r.message, "[FreeTDS][SQL Server]Could not allocate \"space\".");
    EXPECT_TRUE(master_->execute("select * from sysdatabases where name = 'Full'").rows.empty());
}

TEST_F(StandInFaults, ServerNotRunning) {
    server_->stop();
    const auto r = testsupport::TryConnect(server_->connectionString());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.sqlState, "08S01");
    EXPECT_EQ(r.nativeError, 20009) << "FreeTDS's own number: the server is unavailable";
}

TEST(StandInTools, TsqlConnectsAndRunsAQuery) {
    StandIn server;
    testsupport::ProcessRun run;
    run.argv = {"/usr/bin/tsql", "-H", "127.0.0.1",      "-p", std::to_string(server.port()), "-U",
                server.login(),  "-P", server.password()};
    run.environment = server.clientEnvironment();
    run.stdinText = "select 6 * 7 as answer\ngo\nexit\n";
    const auto result = testsupport::RunProcess(run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("answer"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("42"), std::string::npos) << result.out;
}

// FreeTDS's tsql reads the server's error 103 with its severity and state.
TEST(StandInTools, TsqlReadsAnIdentifierTooLongAsSqlServersError103) {
    StandIn server;
    testsupport::ProcessRun run;
    run.argv = {"/usr/bin/tsql", "-H", "127.0.0.1",      "-p", std::to_string(server.port()), "-U",
                server.login(),  "-P", server.password()};
    run.environment = server.clientEnvironment();
    run.stdinText = "create database [" + std::string(129, 'n') + "]\ngo\nexit\n";
    const auto result = testsupport::RunProcess(run);
    const std::string all = result.out + result.err;
    EXPECT_NE(all.find("Msg 103 (severity 15, state 4)"), std::string::npos) << all;
    EXPECT_NE(all.find("The identifier that starts with '" + std::string(128, 'n') +
                       "' is too long. Maximum length "
                       "is 128."),
              std::string::npos)
        << all;
}

// FreeTDS's encryption setting, and what the server and FreeTDS's own dump
// show of it: the default encrypts the login alone, as against SQL Server.
TEST(StandInTools, FreeTdsEncryptsAsItsSettingAsks) {
    StandIn server;
    const struct {
        const char* setting;  // "": FreeTDS's default
        const char* offered;  // FreeTDS's dump line for the server's answer
        bool loginInTls;
        const char* encryptOption;
    } cases[] = {
        {"", "detected crypt flag 0", true, "FALSE"},
        {"request", "detected crypt flag 0", true, "FALSE"},
        {"require", "detected crypt flag 1", true, "TRUE"},
        {"off", "detected crypt flag 2", false, "FALSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("encryption = ") + c.setting);
        testsupport::TempFolder folder;
        testsupport::ProcessRun run;
        run.environment = server.clientEnvironment();
        const std::string conf = testsupport::ReadFile(run.environment.at("FREETDSCONF"));
        run.environment["FREETDSCONF"] = folder.file("freetds.conf");
        testsupport::WriteFile(folder.file("freetds.conf"),
                               conf + (*c.setting != 0 ? std::string("\tencryption = ") + c.setting + "\n" : ""));
        run.environment["TDSDUMP"] = folder.file("dump");
        run.argv = {"/usr/bin/tsql", "-H", "127.0.0.1",      "-p", std::to_string(server.port()), "-U",
                    server.login(),  "-P", server.password()};
        run.stdinText = "select encrypt_option from sys.dm_exec_connections where session_id = @@spid\ngo\nexit\n";
        const auto result = testsupport::RunProcess(run);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find(std::string("\n") + c.encryptOption + "\n"), std::string::npos) << result.out;
        const std::string dump = testsupport::ReadFile(folder.file("dump"));
        EXPECT_NE(dump.find(c.offered), std::string::npos);
        EXPECT_EQ(dump.find("handshake succeeded") != std::string::npos, c.loginInTls);
    }
}

TEST(StandInTools, HelpSaysItIsNoPartOfTheTool) {
    testsupport::ProcessRun run;
    run.argv = {testsupport::StandInProgram(), "--help"};
    const auto result = testsupport::RunProcess(run);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("no part of the"), std::string::npos);
    for (const char* option : {"--login", "--data-root", "--fault", "--faults", "--log", "--login-timeout",
                               "refuse-login", "delay", "disconnect", "fail"}) {
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
}

}  // namespace

namespace {

struct TdsVersion {
    const char* name;      // as FreeTDS is told it
    const char* asLogin7;  // as the server reports the agreed one
};

// Names the case in test output, instead of its bytes.
void PrintTo(const TdsVersion& version, std::ostream* os) { *os << version.name; }

class StandInTdsVersions : public ::testing::TestWithParam<TdsVersion> {};

TEST_P(StandInTdsVersions, ResultSetsAndErrorsInEachVersion) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    testsupport::StandInOptions o;
    o.tdsVersion = GetParam().name;
    StandIn server(o);
    ClientSession s(server, "master", "host-" + std::string(GetParam().name));
    const auto agreed = s.execute("select protocol_version from sys.dm_exec_connections where session_id = @@spid");
    ASSERT_TRUE(agreed.ok) << agreed.message;
    EXPECT_EQ(agreed.rows, (std::vector<std::vector<std::string>>{{GetParam().asLogin7}}));
    const auto db = s.execute("select name, dbid from master..sysdatabases where name = 'TEMPDB '");
    ASSERT_TRUE(db.ok) << db.message;
    EXPECT_EQ(db.rows, (std::vector<std::vector<std::string>>{{"tempdb", "2"}}));
    const auto who = s.execute("exec sp_who");
    ASSERT_TRUE(who.ok) << who.message;
    EXPECT_GE(who.rows.size(), 5u);
    const auto bad = s.execute("select * from nothere");
    EXPECT_EQ(bad.nativeError, 208);
    EXPECT_TRUE(s.alive());
}

INSTANTIATE_TEST_SUITE_P(Versions, StandInTdsVersions,
                         ::testing::Values(TdsVersion{"7.0", "1879048192"}, TdsVersion{"7.1", "1895825409"},
                                           TdsVersion{"7.2", "1913192450"}, TdsVersion{"7.3", "1930100739"},
                                           TdsVersion{"7.4", "1946157060"}),
                         [](const auto& test) {
                             std::string name = test.param.name;
                             name[1] = '_';
                             return name;
                         });

// Below TDS 7.2 FreeTDS keeps its transactions with T-SQL (BEGIN TRANSACTION,
// IF @@TRANCOUNT > 0 ROLLBACK BEGIN TRANSACTION), from 7.2 on with
// transaction-manager requests: either way a rollback is one.
class StandInTransactionVersions : public ::testing::TestWithParam<std::string> {};

TEST_P(StandInTransactionVersions, TheDriversRollbackUndoesItsRows) {
    TALMERIN_SKIP_UNLESS_STANDIN();
    testsupport::StandInOptions o;
    o.tdsVersion = GetParam();
    StandIn server(o);
    ClientSession s(server, "master");
    ASSERT_TRUE(s.execute("create table tv (a int)").ok);
    ASSERT_TRUE(s.setAutocommit(false).ok);
    ASSERT_TRUE(s.execute("insert into tv values (1)").ok);
    EXPECT_EQ(s.execute("select @@trancount").rows, (std::vector<std::vector<std::string>>{{"1"}}));
    ASSERT_TRUE(s.endTransaction(false).ok);
    EXPECT_EQ(s.execute("select count(*) from tv").rows, (std::vector<std::vector<std::string>>{{"0"}}));
    ASSERT_TRUE(s.setAutocommit(true).ok);
    EXPECT_EQ(s.execute("select @@trancount").rows, (std::vector<std::vector<std::string>>{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(Versions, StandInTransactionVersions, ::testing::Values("7.0", "7.1", "7.2", "7.3", "7.4"),
                         [](const auto& test) {
                             std::string name = test.param;
                             name[1] = '_';
                             return name;
                         });

}  // namespace
