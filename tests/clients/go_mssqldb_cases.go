// One conformance case through go-mssqldb, as its users connect (through
// database/sql). Usage: go run go_mssqldb_cases.go CASE; the server in
// TALMERIN_PORT, TALMERIN_USER, TALMERIN_PASSWORD, a server folder for
// databases in TALMERIN_FOLDER. Prints "PASS" and exits 0, or a reason and
// exits 1.
package main

import (
	"bytes"
	"context"
	"database/sql"
	"fmt"
	"net/url"
	"os"
	"reflect"
	"strings"
	"time"

	mssql "github.com/denisenkom/go-mssqldb"
)

func open(database, password, options string) *sql.DB {
	u := url.URL{Scheme: "sqlserver", Host: "127.0.0.1:" + os.Getenv("TALMERIN_PORT"),
		User: url.UserPassword(os.Getenv("TALMERIN_USER"), password)}
	u.RawQuery = "database=" + url.QueryEscape(database) + "&dial+timeout=10&" + options
	db, err := sql.Open("sqlserver", u.String())
	if err != nil {
		panic(err)
	}
	return db
}

// One connection of its own, as a session.
func session(database string) (*sql.DB, *sql.Conn) {
	db := open(database, os.Getenv("TALMERIN_PASSWORD"), "encrypt=disable")
	c, err := db.Conn(context.Background())
	if err != nil {
		panic(err)
	}
	return db, c
}

type querier interface {
	QueryContext(ctx context.Context, query string, args ...interface{}) (*sql.Rows, error)
}

func rows(q querier, query string, args ...interface{}) ([][]interface{}, error) {
	r, err := q.QueryContext(context.Background(), query, args...)
	if err != nil {
		return nil, err
	}
	defer r.Close()
	columns, _ := r.Columns()
	out := [][]interface{}{}
	for r.Next() {
		values := make([]interface{}, len(columns))
		pointers := make([]interface{}, len(columns))
		for i := range values {
			pointers[i] = &values[i]
		}
		if err := r.Scan(pointers...); err != nil {
			return nil, err
		}
		out = append(out, values)
	}
	return out, r.Err()
}

func must(q querier, query string, args ...interface{}) [][]interface{} {
	out, err := rows(q, query, args...)
	if err != nil {
		panic(fmt.Errorf("%s: %v", query, err))
	}
	return out
}

func same(actual, expected interface{}, what string) {
	if !reflect.DeepEqual(actual, expected) {
		panic(fmt.Errorf("%s: %#v, expected %#v", what, actual, expected))
	}
}

func number(err error) int32 {
	if e, ok := err.(mssql.Error); ok {
		return e.Number
	}
	return 0
}

func row(values ...interface{}) [][]interface{} { return [][]interface{}{values} }

var cases = map[string]func(){
	"login": func() {
		db, c := session("master")
		defer db.Close()
		same(must(c, "select db_name()"), row("master"), "current database")
	},

	"wrong_password": func() {
		db := open("master", os.Getenv("TALMERIN_PASSWORD")+"x", "encrypt=disable")
		defer db.Close()
		// this version of the driver gives the login's error as text
		err := db.Ping()
		same(fmt.Sprint(err), "Login error: mssql: Login failed for user '"+os.Getenv("TALMERIN_USER")+"'.", "the error")
	},

	// The whole connection in TLS, the stand-in's own certificate trusted.
	// The connection is left open to the program's end: this driver's Close
	// of a TLS connection panics ("Not implemented"), against any server, as
	// its socket wrapper has no write deadline for Go's TLS to set before its
	// close_notify.
	"encrypted": func() {
		db := open("master", os.Getenv("TALMERIN_PASSWORD"), "encrypt=true&TrustServerCertificate=true")
		c, err := db.Conn(context.Background())
		if err != nil {
			panic(err)
		}
		same(must(c, "select encrypt_option from sys.dm_exec_connections where session_id = @@spid"), row("TRUE"),
			"encrypt_option")
		same(must(c, "select @p1", strings.Repeat("x", 20000)), row(strings.Repeat("x", 20000)),
			"a value of many packets both ways")
		// the driver's default: the login alone in TLS
		ldb := open("master", os.Getenv("TALMERIN_PASSWORD"), "")
		defer ldb.Close()
		same(must(ldb, "select encrypt_option from sys.dm_exec_connections where session_id = @@spid"),
			row("FALSE"), "encrypt_option of the login in TLS alone")
	},

	// CREATE DATABASE with its files, the session list, KILL, DROP DATABASE,
	// as the setup tool sends them; the killed client sees its connection gone.
	"tool_statements": func() {
		folder := os.Getenv("TALMERIN_FOLDER")
		db, c := session("master")
		defer db.Close()
		must(c, "CREATE DATABASE [Conf] ON (NAME=[Conf_dat],FILENAME=N'"+folder+"\\Confdat.mdf',SIZE=10,FILEGROWTH=10)"+
			" LOG ON (NAME=[Conf_log],FILENAME=N'"+folder+"\\Conflog.ldf',SIZE=5MB,FILEGROWTH=5MB)")
		same(must(c, "select name from sysdatabases where name = N'Conf'"), row("Conf"), "the new database")
		udb, user := session("Conf")
		defer udb.Close()
		spid := must(user, "select @@spid")[0][0]
		found := 0
		for _, r := range must(c, "sp_who") {
			if r[0] == spid {
				same(r[6], "Conf", "sp_who row of the session in the database")
				found++
			}
		}
		same(found, 1, "sp_who rows of the session")
		must(c, fmt.Sprintf("KILL %d", spid))
		if _, err := rows(user, "select 1"); err == nil {
			panic("the killed session still answers")
		}
		must(c, "DROP DATABASE [Conf]")
		same(must(c, "select name from sysdatabases where name = N'Conf'"), [][]interface{}{}, "the database after DROP")
	},

	// A cancelled request ends at once, and the connection serves the next one.
	"cancel": func() {
		db, c := session("master")
		defer db.Close()
		ctx, stop := context.WithTimeout(context.Background(), 300*time.Millisecond)
		defer stop()
		started := time.Now()
		_, err := c.ExecContext(ctx, "WAITFOR DELAY '00:00:30'")
		if err == nil || time.Since(started) > 3*time.Second {
			panic(fmt.Errorf("the request ended with %v after %v", err, time.Since(started)))
		}
		same(must(c, "select 1"), row(int64(1)), "the next request")
	},

	"transaction_rollback": func() {
		db, c := session("master")
		defer db.Close()
		must(c, "create table tx (a int)")
		tx, err := c.BeginTx(context.Background(), nil)
		if err != nil {
			panic(err)
		}
		must(tx, "insert into tx values (1)")
		same(must(tx, "select @@TRANCOUNT"), row(int64(1)), "@@TRANCOUNT inside the transaction")
		if err := tx.Rollback(); err != nil {
			panic(err)
		}
		same(must(c, "select a from tx"), [][]interface{}{}, "rows after the rollback")
	},

	"text_1252": func() {
		text := "€ Š “x” é"
		db, c := session("master")
		defer db.Close()
		must(c, "create table tt (v varchar(20))")
		must(c, "insert into tt values ('"+text+"')")
		same(must(c, "select v from tt"), row(text), "the varchar value")
	},

	// Each type at its edges and as NULL, as a typed parameter and a literal.
	"typed_values": func() {
		db, c := session("master")
		defer db.Close()
		must(c, "create table typed (big bigint, tiny tinyint, flag bit, amount decimal(10,2), ratio float, "+
			"stamp datetime, moment datetime2, id uniqueidentifier, note nvarchar(max), bytes varbinary(max))")
		stamp := time.Date(2024, 1, 2, 3, 4, 5, 123000000, time.UTC)
		moment := time.Date(2024, 1, 2, 3, 4, 5, 123456700, time.UTC)
		long := strings.Repeat("x", 10000)
		blob := bytes.Repeat([]byte{0}, 9000)
		must(c, "insert into typed values (@p1, @p2, @p3, @p4, @p5, @p6, @p7, @p8, @p9, @p10)",
			int64(9223372036854775807), int64(255), true, "99999999.99", 1.5, stamp, moment,
			"6F9619FF-8B86-D011-B42D-00C04FC964FF", long, blob)
		must(c, "insert into typed values (-9223372036854775808, 0, 0, 5, -0.25, '1753-01-01', '2024-01-02', "+
			"'00000000-0000-0000-0000-000000000000', N'', 0x)")
		must(c, "insert into typed values (null, null, null, null, null, null, null, null, null, null)")
		got := must(c, "select big, tiny, flag, amount, ratio, stamp, moment, cast_me = id, note, bytes from typed")
		same(got[0][:5], []interface{}{int64(9223372036854775807), int64(255), true, []byte("99999999.99"), 1.5},
			"the numbers given as parameters")
		same(got[0][5].(time.Time).Equal(stamp), true, "the datetime")
		same(got[0][6].(time.Time).Equal(moment), true, "the datetime2")
		same(fmt.Sprintf("%X", got[0][7]), "FF19966F868B11D0B42D00C04FC964FF", "the GUID's bytes as sent")
		same(got[0][8:], []interface{}{long, blob}, "the (max) values whole")
		same(got[1][:5], []interface{}{int64(-9223372036854775808), int64(0), false, []byte("5.00"), -0.25},
			"the numbers given as literals")
		same(got[2], make([]interface{}, 10), "NULL")
		r, err := c.QueryContext(context.Background(), "select amount from typed")
		if err != nil {
			panic(err)
		}
		types, _ := r.ColumnTypes()
		precision, scale, _ := types[0].DecimalSize()
		r.Close()
		same([]interface{}{types[0].DatabaseTypeName(), precision, scale}, []interface{}{"DECIMAL", int64(10), int64(2)},
			"decimal(10,2) as described")
	},

	// money, smallmoney, time, datetimeoffset and xml at their edges and as
	// NULL, as typed parameters and literals.
	"newer_types": func() {
		db, c := session("master")
		defer db.Close()
		must(c, "create table newer (m money, sm smallmoney, t time, o datetimeoffset, x xml)")
		moment := time.Date(2024, 1, 2, 12, 34, 56, 123456700, time.FixedZone("", -330*60))
		must(c, "insert into newer values (@p1, @p2, @p3, @p4, @p5)", "922337203685477.5807", "-214748.3648",
			"23:59:59.9999999", moment, `<a b="1">é</a>`)
		must(c, "insert into newer values (-922337203685477.5808, $214748.3647, '00:00:00', "+
			"'0001-01-01 14:00:00 +14:00', N'')")
		must(c, "insert into newer values (null, null, null, null, null)")
		got := must(c, "select * from newer")
		same(got[0][:2], []interface{}{[]byte("922337203685477.5807"), []byte("-214748.3648")}, "the money")
		same(fmt.Sprint(got[0][2].(time.Time).Format("15:04:05.0000000")), "23:59:59.9999999", "the time")
		same(got[0][3].(time.Time).Equal(moment), true, "the datetimeoffset")
		_, offset := got[0][3].(time.Time).Zone()
		same(offset, -330*60, "its offset")
		same(got[0][4], `<a b="1">é</a>`, "the xml")
		same(got[1][:2], []interface{}{[]byte("-922337203685477.5808"), []byte("214748.3647")}, "money as literals")
		same(got[1][3].(time.Time).Equal(time.Date(1, 1, 1, 14, 0, 0, 0, time.FixedZone("", 14*3600))), true,
			"the first datetimeoffset")
		same(got[2], make([]interface{}, 5), "NULL")
	},

	// #w is the session's own, in tempdb, and gone with the session.
	"temporary_tables": func() {
		idiom := "IF OBJECT_ID('tempdb..#w') IS NOT NULL DROP TABLE #w\nCREATE TABLE #w (x int)\nINSERT INTO #w VALUES (1)"
		adb, a := session("master")
		bdb, b := session("master")
		defer bdb.Close()
		must(a, idiom)
		must(a, idiom)
		same(must(a, "select count(*) from #w"), row(int64(1)), "the rows of the second run")
		_, err := rows(b, "select * from #w")
		same(number(err), int32(208), "another session's #w")
		a.Close()
		adb.Close()
		adb, a = session("master")
		defer adb.Close()
		same(must(a, "select object_id('tempdb..#w')"), row(nil), "#w after a reconnect")
	},

	// Above 18 only WITH LOG; from 20 the message, then the connection's end.
	"fatal_severity": func() {
		db, c := session("master")
		defer db.Close()
		_, err := rows(c, "raiserror('x', 19, 1)")
		same(number(err), int32(2754), "severity 19")
		_, err = rows(c, "throw 50001, 'thrown', 3")
		same(number(err), int32(50001), "THROW")
		// the driver reports the severe error's end of the answer as its own
		_, err = c.ExecContext(context.Background(), "raiserror('the end', 20, 1) with log")
		same(fmt.Sprint(err), "SQL Server had internal error", "severity 20")
		if _, err := rows(c, "select 1"); err == nil {
			panic("the connection goes on after severity 20")
		}
	},

	// A session killed while a statement runs gets 596, then its end.
	"kill_running": func() {
		vdb, victim := session("master")
		defer vdb.Close()
		kdb, killer := session("master")
		defer kdb.Close()
		spid := must(victim, "select @@spid")[0][0]
		go func() {
			time.Sleep(300 * time.Millisecond)
			must(killer, fmt.Sprintf("KILL %d", spid))
		}()
		// the driver reports the severe error's end of the answer as its own
		_, err := victim.ExecContext(context.Background(), "WAITFOR DELAY '00:00:30'")
		same(fmt.Sprint(err), "SQL Server had internal error", "the killed statement")
		if _, err := rows(victim, "select 1"); err == nil {
			panic("the killed session still answers")
		}
	},

	// A batch of 70 MB (over 17,000 packets of 4 KB), which SQL Server takes:
	// its largest is 65,536 packets.
	"large_batch": func() {
		db, c := session("master")
		defer db.Close()
		same(must(c, "select 1 as n -- "+strings.Repeat("x", 35*1024*1024)), row(int64(1)), "the answer to 70 MB")
	},

	// What sp_executesql (a statement with parameters) does to the session
	// lasts until its end: its USE, its SET options, its temporary tables.
	"executesql_scope": func() {
		db, c := session("master")
		defer db.Close()
		same(must(c, "create table #inside (x int)\nuse tempdb\nselect db_name(), @p1", int64(1)),
			row("tempdb", int64(1)), "inside")
		same(must(c, "select db_name(), object_id('tempdb..#inside')"), row("master", nil), "after it")
	},

	// An sp_executesql cancelled while it runs ends its scope all the same:
	// its USE, its SET options and its temporary tables go.
	"executesql_cancelled": func() {
		db, c := session("master")
		defer db.Close()
		ctx, stop := context.WithTimeout(context.Background(), 300*time.Millisecond)
		defer stop()
		_, err := c.ExecContext(ctx, "use tempdb\ncreate table #inner (x int)\nset implicit_transactions on\n"+
			"waitfor delay '00:00:30'\nselect @p1", int64(1))
		if err == nil {
			panic("the request was not cancelled")
		}
		same(must(c, "select db_name(), object_id('tempdb..#inner')"), row("master", nil), "after it")
		same(must(c, "create table after_it (x int)\nselect @@trancount"), row(int64(0)),
			"a transaction begun after it")
	},

	// An error in the middle of a result set comes after the rows before it.
	"error_mid_result": func() {
		db, c := session("master")
		defer db.Close()
		must(c, "create table mixed (n varchar(10))\ninsert into mixed values ('1'), ('2'), ('x'), ('4')")
		got, err := rows(c, "select cast(n as int) from mixed")
		same(got, [][]interface{}{{int64(1)}, {int64(2)}}, "the rows before the error")
		same(fmt.Sprint(err), "mssql: Conversion failed when converting the varchar value 'x' to data type int.",
			"the error after them")
		same(must(c, "select count(*) from mixed"), row(int64(4)), "the next request")
	},

	"identity_insert": func() {
		db, c := session("master")
		defer db.Close()
		must(c, "create table ids (id int identity(1,1), v int)")
		must(c, "set identity_insert ids on")
		must(c, "insert into ids (id, v) values (@p1, @p2)", int64(10), int64(1))
		must(c, "set identity_insert ids off")
		must(c, "insert into ids (v) values (2)")
		same(must(c, "select id, v from ids"), [][]interface{}{{int64(10), int64(1)}, {int64(11), int64(2)}},
			"explicit, then drawn after it")
	},
}

func main() {
	name := ""
	if len(os.Args) > 1 {
		name = os.Args[1]
	}
	run, ok := cases[name]
	if !ok {
		fmt.Printf("no such case: %s\n", name)
		os.Exit(2)
	}
	defer func() {
		if failure := recover(); failure != nil {
			fmt.Printf("FAIL: %v\n", failure)
			os.Exit(1)
		}
	}()
	run()
	fmt.Println("PASS")
}
