// One conformance case through jTDS, as its users connect: its defaults (no
// encryption; ssl=require asks for it and trusts the server's certificate).
// Its ssl=request, the login alone in TLS, is left out: jTDS takes its TLS
// layer down only after sending the login, and an answer that arrives in
// that moment is lost to it (the stand-in answers within microseconds).
// Usage: java -cp jtds.jar JtdsCases.java CASE; the server in TALMERIN_PORT,
// TALMERIN_USER, TALMERIN_PASSWORD, a server folder for databases in
// TALMERIN_FOLDER. Prints "PASS" and exits 0, or a reason and exits 1.
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.Properties;

public class JtdsCases {
    static final String PORT = System.getenv("TALMERIN_PORT");
    static final String USER = System.getenv("TALMERIN_USER");
    static final String PASSWORD = System.getenv("TALMERIN_PASSWORD");

    static Connection connect(String database, String password, String... settings) throws SQLException {
        StringBuilder url = new StringBuilder("jdbc:jtds:sqlserver://127.0.0.1:" + PORT + "/" + database);
        for (String s : settings) url.append(';').append(s);
        Properties p = new Properties();
        p.setProperty("user", USER);
        p.setProperty("password", password);
        p.setProperty("loginTimeout", "10");
        return DriverManager.getConnection(url.toString(), p);
    }

    static Connection connectWith(String... settings) throws SQLException {
        return connect("master", PASSWORD, settings);
    }

    static List<List<Object>> rows(Connection c, String sql) throws SQLException {
        List<List<Object>> out = new ArrayList<>();
        try (Statement st = c.createStatement()) {
            boolean isRows = st.execute(sql);
            while (true) {
                if (isRows) {
                    try (ResultSet rs = st.getResultSet()) {
                        int n = rs.getMetaData().getColumnCount();
                        while (rs.next()) {
                            List<Object> row = new ArrayList<>();
                            for (int i = 1; i <= n; ++i) row.add(rs.getObject(i));
                            out.add(row);
                        }
                    }
                } else if (st.getUpdateCount() == -1) {
                    break;
                }
                isRows = st.getMoreResults();
            }
        }
        return out;
    }

    static void check(boolean holds, String what) {
        if (!holds) throw new AssertionError(what);
    }

    static void same(Object actual, Object expected, String what) {
        check(Objects.equals(String.valueOf(actual), String.valueOf(expected)), what + ": " + actual + ", expected " + expected);
    }

    static List<Object> row(Object... values) {
        return Arrays.asList(values);  // NULL among them
    }

    static void login() throws Exception {
        try (Connection c = connectWith()) {
            same(rows(c, "select db_name()"), List.of(row("master")), "current database");
        }
    }

    static void wrongPassword() throws Exception {
        try (Connection c = connect("master", PASSWORD + "x")) {
            throw new AssertionError("a wrong password logged in");
        } catch (SQLException e) {
            same(e.getErrorCode(), 18456, "error number");
            same(e.getMessage(), "Login failed for user '" + USER + "'.", "message");
        }
    }

    // CREATE DATABASE with its files, the session list, KILL, DROP DATABASE,
    // as the setup tool sends them.
    static void toolStatements() throws Exception {
        String folder = System.getenv("TALMERIN_FOLDER");
        try (Connection c = connectWith()) {
            rows(c, "CREATE DATABASE [Conf] ON (NAME=[Conf_dat],FILENAME=N'" + folder + "\\Confdat.mdf',SIZE=10,FILEGROWTH=10)"
                    + " LOG ON (NAME=[Conf_log],FILENAME=N'" + folder + "\\Conflog.ldf',SIZE=5MB,FILEGROWTH=5MB)");
            same(rows(c, "select name from sysdatabases where name = N'Conf'"), List.of(row("Conf")), "the new database");
            Connection user = connect("Conf", PASSWORD);
            Object spid = rows(user, "select @@spid").get(0).get(0);
            List<String> databases = new ArrayList<>();
            for (List<Object> r : rows(c, "sp_who")) {
                if (String.valueOf(r.get(0)).equals(String.valueOf(spid))) databases.add(String.valueOf(r.get(6)));
            }
            same(databases, List.of("Conf"), "sp_who row of the session in the database");
            rows(c, "KILL " + spid);
            try {
                rows(user, "select 1");
                throw new AssertionError("the killed session still answers");
            } catch (SQLException expected) {
                // the connection is gone
            }
            rows(c, "DROP DATABASE [Conf]");
            same(rows(c, "select name from sysdatabases where name = N'Conf'"), List.of(), "the database after DROP");
        }
    }

    // A request that times out is cancelled at once, and the connection
    // serves the next one.
    static void cancel() throws Exception {
        try (Connection c = connectWith()) {
            long started = System.currentTimeMillis();
            try (Statement st = c.createStatement()) {
                st.setQueryTimeout(1);
                st.execute("WAITFOR DELAY '00:00:30'");
                throw new AssertionError("the request was not cancelled");
            } catch (SQLException e) {
                same(e.getSQLState(), "HYT00", "SQLSTATE of the cancelled request (" + e.getMessage() + ")");
            }
            long took = System.currentTimeMillis() - started;
            check(took < 4000, "the cancel took " + took + " ms");
            same(rows(c, "select 1"), List.of(row(1)), "the next request");
        }
    }

    static void encrypted() throws Exception {
        String query = "select encrypt_option from sys.dm_exec_connections where session_id = @@spid";
        try (Connection c = connectWith("ssl=require")) {
            same(rows(c, query), List.of(row("TRUE")), "encrypt_option with ssl=require");
        }
    }

    // Each version the client speaks is the one agreed on ("8.0" is jTDS's name for 7.1).
    static void versions() throws Exception {
        String[][] versions = {{"7.0", "1879048192"}, {"8.0", "1895825409"}};
        for (String[] v : versions) {
            try (Connection c = connectWith("TDS=" + v[0])) {
                same(rows(c, "select protocol_version from sys.dm_exec_connections where session_id = @@spid"),
                     List.of(row(v[1])), "protocol_version for TDS=" + v[0]);
                same(rows(c, "select N'x', 'y'"), List.of(row("x", "y")), "a result in TDS=" + v[0]);
            }
        }
    }

    static void transactionRollback() throws Exception {
        try (Connection c = connectWith()) {
            rows(c, "create table tx (a int)");
            c.setAutoCommit(false);
            rows(c, "insert into tx values (1)");
            same(rows(c, "select @@TRANCOUNT"), List.of(row(1)), "@@TRANCOUNT inside the transaction");
            c.rollback();
            same(rows(c, "select @@TRANCOUNT"), List.of(row(0)), "@@TRANCOUNT after the rollback");
            c.setAutoCommit(true);
            same(rows(c, "select a from tx"), List.of(), "rows after the rollback");
        }
    }

    static void text1252() throws Exception {
        String text = "€ Š “x” é";
        try (Connection c = connectWith()) {
            rows(c, "create table tt (v varchar(20))");
            rows(c, "insert into tt values ('" + text + "')");
            same(rows(c, "select v from tt"), List.of(row(text)), "the varchar value");
        }
    }

    // jTDS speaks TDS 7.1: money in its type, time and datetimeoffset as
    // nvarchar and xml as ntext, as SQL Server sends them to such a client.
    static void newerTypes() throws Exception {
        String query = "select $12.5, cast(-214748.3648 as smallmoney), cast('12:34:56.123' as time(3)), "
                + "cast('2024-01-02 12:34:56.123 +01:00' as datetimeoffset(3)), cast(N'<a/>' as xml), "
                + "cast(null as money), cast(null as time)";
        try (Connection c = connectWith("useLOBs=false")) {
            same(rows(c, query),
                    List.of(row("12.5000", "-214748.3648", "12:34:56.123", "2024-01-02 12:34:56.123 +01:00", "<a/>", null,
                            null)),
                    "the values");
            List<String> types = new ArrayList<>();
            try (Statement st = c.createStatement(); ResultSet rs = st.executeQuery(query)) {
                for (int i = 1; i <= rs.getMetaData().getColumnCount(); ++i) types.add(rs.getMetaData().getColumnTypeName(i));
            }
            same(types, List.of("money", "smallmoney", "nvarchar", "nvarchar", "ntext", "money", "nvarchar"), "their types");
        }
    }

    public static void main(String[] args) throws Exception {
        Class.forName("net.sourceforge.jtds.jdbc.Driver");
        try {
            switch (args[0]) {
                case "login": login(); break;
                case "wrong_password": wrongPassword(); break;
                case "tool_statements": toolStatements(); break;
                case "cancel": cancel(); break;
                case "encrypted": encrypted(); break;
                case "versions": versions(); break;
                case "transaction_rollback": transactionRollback(); break;
                case "text_1252": text1252(); break;
                case "newer_types": newerTypes(); break;
                default:
                    System.out.println("no such case: " + args[0]);
                    System.exit(2);
            }
        } catch (Exception | AssertionError e) {
            System.out.println("FAIL: " + e);
            System.exit(1);
        }
        System.out.println("PASS");
    }
}
