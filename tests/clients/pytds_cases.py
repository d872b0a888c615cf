# One conformance case through python-tds (pytds), as its users connect.
# Usage: python3 pytds_cases.py CASE; the server in TALMERIN_PORT,
# TALMERIN_USER, TALMERIN_PASSWORD, a server folder for databases in
# TALMERIN_FOLDER. Prints "PASS" and exits 0, or a reason and exits 1.
import collections
import datetime
import decimal
import os
import socket
import sys
import threading
import time
import uuid

import pytds
import pytds.tds_base
import pytds.tz

env = os.environ


def connect(database='master', password=None, **options):
    return pytds.connect(server='127.0.0.1', port=int(env['TALMERIN_PORT']), user=env['TALMERIN_USER'],
                         password=env['TALMERIN_PASSWORD'] if password is None else password, database=database,
                         autocommit=options.pop('autocommit', True), login_timeout=10, **options)


def run(c, sql, params=None):
    with c.cursor() as cur:
        cur.execute(sql, params)
        rows = []
        while True:
            if cur.description is not None:
                rows = [list(r) for r in cur.fetchall()]
                break
            if not cur.nextset():
                break
        return rows


def error_of(action):
    try:
        action()
    except (pytds.tds_base.Error, OSError) as e:  # a time-out is an OSError
        return e
    return None


def same(actual, expected, what):
    if actual != expected:
        raise AssertionError('%s: %r, expected %r' % (what, actual, expected))


def login():
    c = connect()
    same(run(c, 'select db_name()'), [['master']], 'current database')
    c.close()


def wrong_password():
    e = error_of(lambda: connect(password=env['TALMERIN_PASSWORD'] + 'x'))
    same(getattr(e, 'msg_no', None), 18456, 'error number')
    same(str(e), "Login failed for user '%s'." % env['TALMERIN_USER'], 'message')


# CREATE DATABASE with its files, the session list, KILL, DROP DATABASE, as
# the setup tool sends them; the killed client sees its connection gone.
def tool_statements():
    folder = env['TALMERIN_FOLDER']
    c = connect()
    run(c, "CREATE DATABASE [Conf] ON (NAME=[Conf_dat],FILENAME=N'%s\\Confdat.mdf',SIZE=10,FILEGROWTH=10)"
           " LOG ON (NAME=[Conf_log],FILENAME=N'%s\\Conflog.ldf',SIZE=5MB,FILEGROWTH=5MB)" % (folder, folder))
    same(run(c, "select name from sysdatabases where name = N'Conf'"), [['Conf']], 'the new database')
    user = connect('Conf')
    [[spid]] = run(user, 'select @@spid')
    mine = [r for r in run(c, 'sp_who') if r[0] == spid]
    same([r[6] for r in mine], ['Conf'], 'sp_who row of the session in the database')
    run(c, 'KILL %d' % spid)
    e = error_of(lambda: run(user, 'select 1'))
    if e is None:
        raise AssertionError('the killed session still answers')
    run(c, 'DROP DATABASE [Conf]')
    same(run(c, "select name from sysdatabases where name = N'Conf'"), [], 'the database after DROP')
    c.close()


# A request past the client's time-out is cancelled (the client sends the
# attention itself), ends at once, and the connection serves the next one.
def cancel():
    c = connect(timeout=1)
    started = time.monotonic()
    e = error_of(lambda: run(c, "WAITFOR DELAY '00:00:30'"))
    if not isinstance(e, TimeoutError) or time.monotonic() - started > 3:
        raise AssertionError('the request ended with %r after %.1f s' % (e, time.monotonic() - started))
    same(run(c, 'select 1'), [[1]], 'the next request')
    c.close()


def versions():
    for name in ('TDS71', 'TDS72', 'TDS73', 'TDS74'):
        c = connect(tds_version=getattr(pytds.tds_base, name))
        same(run(c, "select N'x', 'y'"), [['x', 'y']], 'a result in ' + name)
        c.close()


def transaction_rollback():
    c = connect(autocommit=False)
    run(c, 'create table tx (a int)')
    c.commit()
    run(c, 'insert into tx values (1)')
    same(run(c, 'select @@TRANCOUNT'), [[1]], '@@TRANCOUNT inside the transaction')
    c.rollback()
    same(run(c, 'select a from tx'), [], 'rows after the rollback')
    c.close()


def text_1252():
    text = '€ Š “x” é'
    c = connect()
    run(c, 'create table tt (v varchar(20))')
    run(c, "insert into tt values ('%s')" % text)
    same(run(c, 'select v from tt'), [[text]], 'the varchar value')
    c.close()


# Each type at its edges and as NULL, as a literal and as a typed parameter.
def typed_values():
    c = connect()
    run(c, 'create table typed (big bigint, tiny tinyint, flag bit, amount decimal(10,2), ratio float, '
           'stamp datetime, day date, moment datetime2, id uniqueidentifier, note nvarchar(max), '
           'bytes varbinary(max))')
    guid = uuid.UUID('6f9619ff-8b86-d011-b42d-00c04fc964ff')
    edges = [9223372036854775807, 255, True, decimal.Decimal('99999999.99'), 1.5,
             datetime.datetime(2024, 1, 2, 3, 4, 5, 123000), datetime.date(9999, 12, 31),
             datetime.datetime(2024, 1, 2, 3, 4, 5, 123456), guid, 'x' * 10000, pytds.Binary(b'\x00' * 9000)]
    run(c, 'insert into typed values (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s)', edges)
    run(c, "insert into typed values (-9223372036854775808, 0, 0, 5, -0.25, '1753-01-01', '0001-01-01', "
           "'2024-01-02', '00000000-0000-0000-0000-000000000000', N'', 0x)")
    run(c, 'insert into typed values (null, null, null, null, null, null, null, null, null, null, null)')
    rows = run(c, 'select * from typed')
    same(rows[0], edges[:10] + [b'\x00' * 9000], 'the edges given as parameters')
    same(rows[1], [-9223372036854775808, 0, False, decimal.Decimal('5.00'), -0.25, datetime.datetime(1753, 1, 1),
                   datetime.date(1, 1, 1), datetime.datetime(2024, 1, 2), uuid.UUID(int=0), '', b''],
         'the edges given as literals')
    same(rows[2], [None] * 11, 'NULL')
    with c.cursor() as cur:
        cur.execute('select amount, tiny from typed')
        same(cur.description[0][4:6], (10, 2), "decimal(10,2)'s precision and scale")
        cur.fetchall()
    same(run(c, 'select %s, %s', (200, 3000000000)), [[200, 3000000000]], 'whole numbers as parameters')
    c.close()


# #w is the session's own, in tempdb, and gone with the session.
def temporary_tables():
    idiom = ("IF OBJECT_ID('tempdb..#w') IS NOT NULL DROP TABLE #w\n"
             "CREATE TABLE #w (x int)\n"
             "INSERT INTO #w VALUES (1)")
    a = connect()
    b = connect()
    run(a, idiom)
    run(a, idiom)
    same(run(a, 'select count(*) from #w'), [[1]], 'the rows of the second run')
    e = error_of(lambda: run(b, 'select * from #w'))
    same(getattr(e, 'msg_no', None), 208, "another session's #w")
    a.close()
    a = connect()
    same(run(a, "select object_id('tempdb..#w')"), [[None]], '#w after a reconnect')
    a.close()
    b.close()


# Above 18 only WITH LOG; from 20 the message, then the connection's end.
def fatal_severity():
    c = connect()
    same(getattr(error_of(lambda: run(c, "raiserror('x', 19, 1)")), 'msg_no', None), 2754, 'severity 19')
    e = error_of(lambda: run(c, "throw 50001, 'thrown', 3"))
    same((getattr(e, 'msg_no', None), str(e)), (50001, 'thrown'), 'THROW')
    e = error_of(lambda: run(c, "raiserror('the end', 20, 1) with log"))
    if e is None or 'the end' not in str(e):
        raise AssertionError('severity 20 gave %r' % e)
    if error_of(lambda: run(c, 'select 1')) is None:
        raise AssertionError('the connection goes on after severity 20')


def identity_insert():
    c = connect()
    run(c, 'create table ids (id int identity(1,1), v int)')
    run(c, 'set identity_insert ids on')
    run(c, 'insert into ids (id, v) values (%s, %s)', (10, 1))
    run(c, 'set identity_insert ids off')
    run(c, 'insert into ids (v) values (2)')
    same(run(c, 'select id, v from ids'), [[10, 1], [11, 2]], 'explicit, then drawn after it')
    same(run(c, "print 'x'\nselect @@rowcount"), [[0]], '@@ROWCOUNT after PRINT')
    c.close()


# A session killed while a statement runs gets 596, then its end.
def kill_running():
    victim = connect()
    killer = connect()
    [[spid]] = run(victim, 'select @@spid')
    threading.Timer(0.3, lambda: run(killer, 'KILL %d' % spid)).start()
    e = error_of(lambda: run(victim, "WAITFOR DELAY '00:00:30'"))
    same((getattr(e, 'msg_no', None), getattr(e, 'severity', None)), (596, 21), 'the killed statement')
    if error_of(lambda: run(victim, 'select 1')) is None:
        raise AssertionError('the killed session still answers')
    killer.close()


# A batch of 70 MB (over 17,000 packets of 4 KB), which SQL Server takes:
# its largest is 65,536 packets.
def large_batch():
    c = connect()
    same(run(c, 'select 1 as n -- ' + 'x' * (35 * 1024 * 1024)), [[1]], 'the answer to 70 MB')
    c.close()


# A pooled connection, taken again, is reset by sp_reset_connection: the
# same session, with the login's database and no temporary tables, nor the
# global ones it made.
def pooled_reset():
    c = connect(pooling=True)
    [[spid]] = run(c, 'select @@spid')
    run(c, 'create table #p (x int)\ncreate table ##p (x int)\nuse tempdb')
    c.close()
    c = connect(pooling=True)
    same(run(c, "select @@spid, db_name(), object_id('tempdb..#p'), object_id('tempdb..##p')"),
         [[spid, 'master', None, None]], 'the reset session')
    c.close()


# What sp_executesql (a statement with parameters) does to the session lasts
# until its end: its USE, its SET options, its temporary tables.
def executesql_scope():
    c = connect()
    same(run(c, 'create table #inside (x int)\nuse tempdb\nset nocount on\nselect db_name(), %s', (1,)),
         [['tempdb', 1]], 'inside')
    same(run(c, "select db_name(), object_id('tempdb..#inside')"), [['master', None]], 'after it')
    c.close()


# An sp_executesql cancelled while it runs (the client's time-out) ends its
# scope all the same: its USE, its SET options and its temporary tables go.
def executesql_cancelled():
    c = connect(timeout=1)
    e = error_of(lambda: run(c, "use tempdb\ncreate table #inner (x int)\nset implicit_transactions on\n"
                                "waitfor delay '00:00:30'\nselect %s", (1,)))
    same(type(e), TimeoutError, 'the cancelled request')
    same(run(c, "select db_name(), object_id('tempdb..#inner')"), [['master', None]], 'after it')
    same(run(c, 'create table after_it (x int)\nselect @@trancount'), [[0]], 'a transaction begun after it')
    c.close()


# OUTPUT parameters of sp_executesql come back as RETURNVALUE tokens, each
# in its defined type.
def output_parameters():
    c = connect()
    with c.cursor() as cur:
        got = cur.callproc('sp_executesql', (
            'set @big = @i * 2\nset @amount = 5\nset @stamp = \'2024-01-02 03:04:05.123\'',
            '@i bigint, @big bigint output, @amount decimal(10,2) output, @stamp datetime output, @kept int output',
            4503599627370497, pytds.output(param_type='bigint'), pytds.output(param_type='DECIMAL(10, 2)'),
            pytds.output(param_type='datetime'), pytds.output(value=7, param_type='int')))
        same(list(got[3:]), [9007199254740994, decimal.Decimal('5.00'), datetime.datetime(2024, 1, 2, 3, 4, 5, 123000), 7],
             'the OUTPUT values')
        same(cur.get_proc_return_status(), 0, 'the return status')
    c.close()


# money, smallmoney, time, datetimeoffset and xml at their edges and as NULL,
# as literals and as typed parameters, and OUTPUT parameters of each.
def newer_types():
    c = connect()
    run(c, 'create table newer (m money, sm smallmoney, t time, o datetimeoffset(3), x xml)')
    plus_one = pytds.tz.FixedOffsetTimezone(60)
    edges = [decimal.Decimal('922337203685477.5807'), decimal.Decimal('-214748.3648'),
             datetime.time(23, 59, 59, 999999), datetime.datetime(2024, 1, 2, 12, 34, 56, 123000, plus_one),
             '<a b="1">\u00e9</a>']
    run(c, 'insert into newer values (%s, %s, %s, %s, %s)', edges)
    run(c, "insert into newer values (-922337203685477.5808, $214748.3647, '00:00:00', "
           "'0001-01-01 00:00:00 +00:00', N'')")
    run(c, 'insert into newer values (null, null, null, null, null)')
    rows = run(c, 'select * from newer')
    same(rows[0], edges, 'the edges given as parameters')
    same(rows[1], [decimal.Decimal('-922337203685477.5808'), decimal.Decimal('214748.3647'), datetime.time(0),
                   datetime.datetime(1, 1, 1, tzinfo=pytds.tz.utc), ''], 'the edges given as literals')
    same(rows[2], [None] * 5, 'NULL')
    e = error_of(lambda: run(c, 'select $922337203685477.5807 + 1'))
    same((getattr(e, 'msg_no', None), str(e)), (8115, 'Arithmetic overflow error converting expression to data type money.'),
         'money beyond its range')
    with c.cursor() as cur:
        got = cur.callproc('sp_executesql', (
            "set @m = $12.5 * 2\nset @t = '12:34:56.1234567'\nset @o = '2024-01-02 12:34:56.1234567 -05:30'\n"
            "set @x = N'<b/>'",
            '@m money output, @t time output, @o datetimeoffset output, @x xml output, @sent money output, '
            '@small smallmoney output, @doc xml output',
            pytds.output(param_type='money'), pytds.output(param_type='time'),
            pytds.output(param_type='datetimeoffset'), pytds.output(param_type='xml'),
            pytds.output(value=decimal.Decimal('-922337203685477.5808'), param_type='money'),
            pytds.output(value=decimal.Decimal('214748.3647'), param_type='smallmoney'),
            pytds.output(value='<sent>\u00e9</sent>', param_type='xml')))
        same(list(got[2:]), [decimal.Decimal('25.0000'), datetime.time(12, 34, 56, 123456),
                             datetime.datetime(2024, 1, 2, 12, 34, 56, 123456, pytds.tz.FixedOffsetTimezone(-330)),
                             '<b/>', decimal.Decimal('-922337203685477.5808'), decimal.Decimal('214748.3647'),
                             '<sent>\u00e9</sent>'], 'the OUTPUT values, those sent in money and xml among them')
    c.close()


# A parameter comes back in the type its definition gives it, converted as
# on assignment, whatever the type of the value sent.
def declared_parameters():
    c = connect()
    with c.cursor() as cur:
        cur.callproc('sp_executesql', ('select @d, @s, @b', '@d decimal(10,2), @s nvarchar(3), @b bigint',
                                       5, 12345, 1))
        same([list(r) for r in cur.fetchall()], [[decimal.Decimal('5.00'), '123', 1]], 'the declared types')
        same([d[1] for d in cur.description], [pytds.DECIMAL, pytds.STRING, pytds.INTEGER], 'their kinds')
        same(cur.description[0][4:6], (10, 2), "decimal(10,2)'s precision and scale")
    e = error_of(lambda: c.cursor().callproc('sp_executesql', ('select @d', '@d decimal(10,2)', 'five')))
    same((getattr(e, 'msg_no', None), str(e)), (8114, 'Error converting data type nvarchar to numeric.'),
         'a text that is no number')
    c.close()


# 1,025 numbers as text, the last of them 'last', which is no number, and 32 rows of
# 8 KB: their cross join holds 262 MB.
def large_rows(c):
    run(c, "create table nums (n varchar(10))\ninsert into nums values ('1')")
    run(c, "create table wide (v nvarchar(4000))\ninsert into wide values (replicate(N'w', 4000))")
    for _ in range(10):
        run(c, 'insert into nums select n from nums')
    for _ in range(5):
        run(c, 'insert into wide select v from wide')
    run(c, "insert into nums values ('last')")


# A SELECT's rows go as they are made: the first comes while the rest are
# not, and a cancel after it ends the scan there. Its rows (262 MB, far more
# than the sockets between hold) would end in an error at the last number:
# had the scan gone on, or been made whole first, the client would see it.
def streamed_rows():
    c = connect()
    large_rows(c)
    with c.cursor() as cur:
        cur.execute('select cast(n.n as int), w.v from nums n cross join wide w')  # 32,800 rows of 8 KB
        same(cur.fetchone(), (1, 'w' * 4000), 'the first row')
        cur.cancel()
        same([e.msg_no for _, e in cur.messages], [], 'the messages up to the cancel')
    same(run(c, 'select count(*) from nums'), [[1025]], 'the next request')
    c.close()


# An error in the middle of a result set comes after the rows before it,
# and the statement's DONE counts them.
def error_mid_result():
    c = connect()
    run(c, "create table mixed (n varchar(10))\ninsert into mixed values ('1'), ('2'), ('x'), ('4')")
    with c.cursor() as cur:
        cur.execute('select cast(n as int) from mixed')
        same([cur.fetchone(), cur.fetchone()], [(1,), (2,)], 'the rows before the error')
        e = error_of(cur.fetchone)
        same((getattr(e, 'msg_no', None), str(e)),
             (245, "Conversion failed when converting the varchar value 'x' to data type int."), 'the error')
        same(cur.rowcount, 2, 'the rows its DONE counts')
    same(run(c, 'select count(*) from mixed'), [[4]], 'the next request')
    c.close()


# An error raised WITH NOWAIT reaches the client at once, while its batch
# runs on, here in a loop that sends nothing (a DECLARE has no DONE) and
# that only the client's cancel ends. The time-out only bounds a failure:
# the client then cancels, and the case fails with the time-out's error.
def nowait_error():
    c = connect(timeout=10)
    with c.cursor() as cur:
        e = error_of(lambda: cur.execute("raiserror('early', 16, 1) with nowait\nwhile 1 = 1 declare @i int"))
        same((getattr(e, 'msg_no', None), str(e)), (50000, 'early'), 'the error while the batch runs')
        cur.cancel()
    same(run(c, 'select 1'), [[1]], 'the next request')
    c.close()


# The type of an expression as SQL Server derives it before any row, as
# cursor.description shows it (python-tds's type id, the size in bytes or
# characters, precision and scale), and each value in that type.
INT, BIGINT, DECIMAL, FLOAT, MONEY, DATE, TIME, VARCHAR, NVARCHAR = 56, 127, 106, 62, 60, 40, 41, 167, 231
EXPRESSION_TYPES = [
    ('i + 1', (INT, 4, None, None), 8),
    ('si + si', (INT, 4, None, None), 4),
    ('b + i', (BIGINT, 8, None, None), 3000000007),
    ('i + d', (DECIMAL, 9, 13, 2), decimal.Decimal('19.50')),
    ('d - i', (DECIMAL, 9, 13, 2), decimal.Decimal('5.50')),
    ('d * d', (DECIMAL, 13, 21, 4), decimal.Decimal('156.2500')),
    ('d / i', (DECIMAL, 13, 21, 13), decimal.Decimal('1.7857142857143')),
    ('-d', (DECIMAL, 9, 10, 2), decimal.Decimal('-12.50')),
    ('f + i', (FLOAT, 8, None, None), 8.5),
    ('m * 2', (MONEY, 8, None, None), decimal.Decimal('6.5000')),
    ('isnull(m, 5)', (MONEY, 8, None, None), decimal.Decimal('3.2500')),
    ('isnull(i, m)', (INT, 4, None, None), 7),
    ('case when i > 0 then m else i end', (MONEY, 8, None, None), decimal.Decimal('3.2500')),
    ('case when i < 0 then m else i end', (MONEY, 8, None, None), decimal.Decimal('7.0000')),
    ('case when i > 0 then 1 else s end', (INT, 4, None, None), 1),
    ("case when i > 0 then 'ab' else null end", (VARCHAR, 2, None, None), 'ab'),
    ('coalesce(null, i, m)', (MONEY, 8, None, None), decimal.Decimal('7.0000')),
    ('coalesce(d, i)', (DECIMAL, 9, 12, 2), decimal.Decimal('12.50')),
    ('iif(i > 0, f, i)', (FLOAT, 8, None, None), 1.5),
    ('upper(s)', (VARCHAR, 5, None, None), 'ABC'),
    ('ltrim(ns)', (NVARCHAR, 4, None, None), 'xy'),
    ('substring(s, 2, 1)', (VARCHAR, 5, None, None), 'b'),
    ('len(ns)', (INT, 4, None, None), 2),
    ('s + ns', (NVARCHAR, 9, None, None), 'abcxy'),
    ("s + 'defgh'", (VARCHAR, 10, None, None), 'abcdefgh'),
    ('dateadd(day, 1, dt)', (DATE, None, None, None), datetime.date(2024, 1, 3)),
    ("datediff(day, dt, '2024-01-12')", (INT, 4, None, None), 10),
]


def expression_types():
    c = connect()
    run(c, 'create table et (i int, si smallint, b bigint, d decimal(10,2), m money, f float, dt date, tm time(3), '
           's varchar(5), ns nvarchar(4))')
    run(c, "insert into et values (7, 2, 3000000000, 12.50, 3.25, 1.5, '2024-01-02', '12:34:56.789', 'abc', N'xy')")
    for expression, described, value in EXPRESSION_TYPES:
        with c.cursor() as cur:
            cur.execute('select %s from et' % expression)
            same(tuple(cur.description[0][i] for i in (1, 3, 4, 5)), described, expression)
            same(cur.fetchall(), [(value,)], 'the value of ' + expression)
    unions = [('select f from et union all select i from et', FLOAT, [1.5, 7.0]),
              ("select dt from et union all select '2024-05-06'", DATE,
               [datetime.date(2024, 1, 2), datetime.date(2024, 5, 6)]),
              ("select tm from et union all select '01:02:03'", TIME,
               [datetime.time(12, 34, 56, 789000), datetime.time(1, 2, 3)]),
              ('select null union all select m from et', MONEY, [None, decimal.Decimal('3.2500')])]
    for sql, kind, values in unions:
        with c.cursor() as cur:
            cur.execute(sql)
            same(cur.description[0][1], kind, 'the type of ' + sql)
            same([r[0] for r in cur.fetchall()], values, 'the values of ' + sql)
    run(c, 'insert into et (s) values (null)')
    same(run(c, "select isnull(s, 'abcdefgh') from et where i is null"), [['abcde']], "ISNULL in its first's type")
    with c.cursor() as cur:  # money on one row, an int on the other
        cur.execute('select isnull(m, 5), case when i is null then 5 else m end from et')
        same([d[1] for d in cur.description], [MONEY, MONEY], 'the types of ISNULL and CASE of money and int')
        same(cur.fetchall(), [(decimal.Decimal('3.25'),) * 2, (decimal.Decimal(5),) * 2], 'their values')
    e = error_of(lambda: run(c, 'select case when i > 0 then s else i end from et'))
    same((getattr(e, 'msg_no', None), str(e)),
         (245, "Conversion failed when converting the varchar value 'abc' to data type int."), 'a text in an int CASE')
    c.close()


# A SELECT of computed columns streams as one of the table's columns does:
# their types are known before the first row. As in streamed_rows, the scan
# would end in an error at the last number had it gone on.
def streamed_expressions():
    c = connect()
    large_rows(c)
    with c.cursor() as cur:
        cur.execute("select cast(n.n as int) + 1, isnull(w.v, N''), case when n.n = '1' then 'one' else n.n end "
                    "from nums n cross join wide w")
        same(cur.fetchone(), (2, 'w' * 4000, 'one'), 'the first row')
        cur.cancel()
        same([e.msg_no for _, e in cur.messages], [], 'the messages up to the cancel')
    same(run(c, 'select count(*) from nums'), [[1025]], 'the next request')
    c.close()


# A socket whose receive buffer stays small (64 KB, not grown by the
# system), so that the server, blocked on sending, is at most a few MB
# ahead of the rows the client has read.
def narrow_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
    s.connect(('127.0.0.1', int(env['TALMERIN_PORT'])))
    return s


# A table of 4,096 rows of 8 KB (32 MB), its ids 1 to 4,096 in order.
def wide_rows(c):
    run(c, "create table wide_rows (id int identity(1,1), v nvarchar(4000))\n"
           "insert into wide_rows values (replicate(N'w', 4000))")
    for _ in range(12):
        run(c, 'insert into wide_rows (v) select v from wide_rows')


def fetch_until(cur, seen, last_id):
    while not seen or seen[-1] < last_id:
        row = cur.fetchone()
        if row is None:
            raise AssertionError('the scan ended at id %r, before %d' % (seen[-1:], last_id))
        seen.append(row[0])


# A SELECT read row by row while another session deletes rows behind the
# place the scan has reached (some in a transaction it then rolls back),
# deletes rows ahead of it and inserts rows: each row there all along comes
# once, a row deleted before the scan reached it does not come.
def scan_under_changes():
    c = connect()
    wide_rows(c)
    reader = connect(sock=narrow_socket())
    with reader.cursor() as cur:
        cur.execute('select id, v from wide_rows')
        seen = []
        fetch_until(cur, seen, 1)
        # the server has read at least its first 256 rows, far fewer than 3,996
        run(c, 'delete from wide_rows where id between 2 and 201\ndelete from wide_rows where id > 3996\n'
               'insert into wide_rows (v) select v from wide_rows where id between 202 and 251')
        fetch_until(cur, seen, 2000)
        run(c, 'begin transaction\ndelete from wide_rows where id between 1000 and 1199')
        fetch_until(cur, seen, 3400)  # the server read on after the delete
        run(c, 'rollback')
        seen += [r[0] for r in cur.fetchall()]
    twice = sorted(i for i, n in collections.Counter(seen).items() if n > 1)
    same(twice[:3], [], 'the first of %d rows read twice' % len(twice))
    missing = sorted(set(range(202, 3997)) - set(seen))
    same(missing[:3], [], 'the first of %d rows there all along that were not read' % len(missing))
    same([i for i in seen if 3996 < i <= 4096], [], 'the rows deleted before the scan reached them')
    reader.close()
    c.close()


# A session killed while its SELECT streams (the client reading row by row)
# gets 596 after the rows sent before, then its end; the scan stops there,
# before the last number's failing CAST.
def kill_streaming():
    c = connect()
    large_rows(c)
    victim = connect()
    [[spid]] = run(victim, 'select @@spid')
    with victim.cursor() as cur:
        cur.execute('select cast(n.n as int), w.v from nums n cross join wide w')
        same(cur.fetchone(), (1, 'w' * 4000), 'the first row')
        run(c, 'KILL %d' % spid)
        e = error_of(cur.fetchall)
        same((getattr(e, 'msg_no', None), getattr(e, 'severity', None), str(e)),
             (596, 21, 'Cannot continue the execution because the session is in the kill state.'),
             'the error after the rows sent')
    if error_of(lambda: run(victim, 'select 1')) is None:
        raise AssertionError('the killed session still answers')
    c.close()


CASES = {f.__name__: f for f in (login, wrong_password, tool_statements, cancel, versions, transaction_rollback,
                                 text_1252, typed_values, temporary_tables, fatal_severity, identity_insert,
                                 kill_running, large_batch, pooled_reset, executesql_scope, executesql_cancelled,
                                 output_parameters, newer_types, declared_parameters, streamed_rows, error_mid_result,
                                 nowait_error, expression_types, streamed_expressions, scan_under_changes,
                                 kill_streaming)}

if __name__ == '__main__':
    case = CASES.get(sys.argv[1] if len(sys.argv) > 1 else '')
    if case is None:
        print('no such case: %s' % sys.argv[1:])
        sys.exit(2)
    try:
        case()
    except Exception as e:  # a failed case, whatever failed in it
        print('FAIL: %s: %s' % (type(e).__name__, e))
        sys.exit(1)
    print('PASS')
