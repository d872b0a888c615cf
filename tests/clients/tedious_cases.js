// One conformance case through Node's tedious, as its users connect: the
// client's defaults (encryption on) with the server's certificate trusted.
// Usage: node tedious_cases.js CASE; the server in TALMERIN_PORT,
// TALMERIN_USER, TALMERIN_PASSWORD, a server folder for databases in
// TALMERIN_FOLDER. Prints "PASS" and exits 0, or a reason and exits 1.
'use strict';
const { Connection, Request } = require('tedious');

const env = process.env;

function connect(options = {}, database = 'master') {
  const config = {
    server: '127.0.0.1',
    authentication: {
      type: 'default',
      options: { userName: env.TALMERIN_USER, password: options.password ?? env.TALMERIN_PASSWORD },
    },
    options: {
      port: Number(env.TALMERIN_PORT),
      database,
      trustServerCertificate: true,
      connectTimeout: 10000,
      rowCollectionOnRequestCompletion: true,
      ...options.tedious,
    },
  };
  return new Promise((resolve, reject) => {
    const c = new Connection(config);
    c.on('error', () => {});  // a killed session's end is checked where it matters
    c.connect((err) => (err ? reject(err) : resolve(c)));
  });
}

function run(c, sql) {
  return new Promise((resolve, reject) => {
    c.execSql(new Request(sql, (err, count, rows) => (err ? reject(err) : resolve(rows.map((r) => r.map((col) => col.value))))));
  });
}

function call(c, method) {
  return new Promise((resolve, reject) => c[method]((err) => (err ? reject(err) : resolve())));
}

function close(c) {
  return new Promise((resolve) => {
    if (c.closed) return resolve();
    c.once('end', resolve);
    c.close();
  });
}

function check(holds, what) {
  if (!holds) throw new Error(what);
}

function same(actual, expected, what) {
  check(JSON.stringify(actual) === JSON.stringify(expected), `${what}: ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
}

const cases = {
  async login() {
    const c = await connect();
    same(await run(c, 'select db_name()'), [['master']], 'current database');
    await close(c);
  },

  async wrong_password() {
    try {
      await connect({ password: env.TALMERIN_PASSWORD + 'x' });
    } catch (err) {
      same(err.code, 'ELOGIN', 'error code');
      same(err.message, `Login failed for user '${env.TALMERIN_USER}'.`, 'message');
      return;
    }
    throw new Error('a wrong password logged in');
  },

  // CREATE DATABASE with its files, the session list, KILL, DROP DATABASE,
  // as the setup tool sends them.
  async tool_statements() {
    const folder = env.TALMERIN_FOLDER;
    const c = await connect();
    await run(c, `CREATE DATABASE [Conf] ON (NAME=[Conf_dat],FILENAME=N'${folder}\\Confdat.mdf',SIZE=10,FILEGROWTH=10)` +
                 ` LOG ON (NAME=[Conf_log],FILENAME=N'${folder}\\Conflog.ldf',SIZE=5MB,FILEGROWTH=5MB)`);
    same(await run(c, "select name from sysdatabases where name = N'Conf'"), [['Conf']], 'the new database');
    const user = await connect({}, 'Conf');
    const [[spid]] = await run(user, 'select @@spid');
    const rows = await run(c, 'sp_who');
    const mine = rows.filter((r) => r[0] === spid);
    same(mine.map((r) => r[6]), ['Conf'], 'sp_who row of the session in the database');
    const ended = new Promise((resolve) => user.once('end', resolve));
    await run(c, `KILL ${spid}`);
    await ended;
    await run(c, 'DROP DATABASE [Conf]');
    same(await run(c, "select name from sysdatabases where name = N'Conf'"), [], 'the database after DROP');
    await close(c);
  },

  // A cancelled request ends at once, and the connection serves the next one.
  async cancel() {
    const c = await connect({ tedious: { cancelTimeout: 5000 } });
    const started = Date.now();
    const cancelled = new Promise((resolve) => {
      c.execSql(new Request("WAITFOR DELAY '00:00:30'", (err) => resolve(err)));
    });
    setTimeout(() => c.cancel(), 300);
    const err = await cancelled;
    check(err && err.code === 'ECANCEL', `the request ended with ${err ? err.code + ' ' + err.message : 'no error'}`);
    check(Date.now() - started < 3000, `the cancel took ${Date.now() - started} ms`);
    same(await run(c, 'select 1'), [[1]], 'the next request');
    await close(c);
  },

  async encrypted() {
    const c = await connect();
    same(await run(c, 'select encrypt_option from sys.dm_exec_connections where session_id = @@spid'), [['TRUE']],
      'encrypt_option');
    await close(c);
  },

  // TDS 8.0: TLS first on the socket, PRELOGIN and the login inside it.
  // Strict mode checks the certificate whatever trustServerCertificate says:
  // the stand-in's, made at its start, is trusted by turning Node's check off.
  async strict_encryption() {
    process.env.NODE_TLS_REJECT_UNAUTHORIZED = '0';
    const c = await connect({ tedious: { encrypt: 'strict' } });
    same(await run(c, 'select encrypt_option from sys.dm_exec_connections where session_id = @@spid'), [['TRUE']],
      'encrypt_option');
    await close(c);
  },

  // Each version the client speaks is the one agreed on.
  async versions() {
    for (const version of ['7_1', '7_2', '7_3_A', '7_3_B', '7_4']) {
      const c = await connect({ tedious: { tdsVersion: version } });
      same(c.config.options.tdsVersion, version, 'the version of the login answer');
      same(await run(c, "select N'x', 'y'"), [['x', 'y']], `a result in ${version}`);
      await close(c);
    }
  },

  async transaction_rollback() {
    const c = await connect();
    await run(c, 'create table tx (a int)');
    await call(c, 'beginTransaction');
    await run(c, 'insert into tx values (1)');
    same(await run(c, 'select @@TRANCOUNT'), [[1]], '@@TRANCOUNT inside the transaction');
    await call(c, 'rollbackTransaction');
    same(await run(c, 'select @@TRANCOUNT'), [[0]], '@@TRANCOUNT after the rollback');
    same(await run(c, 'select a from tx'), [], 'rows after the rollback');
    await close(c);
  },

  // A reset (the RESETCONNECTION bit of the next request) gives back the
  // login's database, with no temporary table and no open transaction.
  async pooled_reset() {
    const c = await connect();
    await run(c, 'create table #p (x int)\nbegin tran\nuse tempdb');
    await call(c, 'reset');
    same(await run(c, "select db_name(), object_id('tempdb..#p'), @@trancount"), [['master', null, 0]],
      'the reset session');
    await close(c);
  },

  // money, time, datetimeoffset and xml in their types, and below TDS 7.3
  // time and datetimeoffset as text, as SQL Server sends them to such a client.
  async newer_types() {
    const sql = "select $12.5, cast(-214748.3648 as smallmoney), cast('12:34:56.123' as time(3)), " +
      "cast('2024-01-02 12:34:56.123 +01:00' as datetimeoffset(3)), cast(N'<a/>' as xml), cast(null as money), " +
      'cast(null as datetimeoffset)';
    const c = await connect();
    const [row] = await run(c, sql);
    same(row.map((v) => (v instanceof Date ? v.toISOString() : v)),
      [12.5, -214748.3648, '1970-01-01T12:34:56.123Z', '2024-01-02T11:34:56.123Z', '<a/>', null, null], 'at TDS 7.4');
    await close(c);
    const older = await connect({ tedious: { tdsVersion: '7_2' } });
    const [text] = await run(older, sql);
    same(text, [12.5, -214748.3648, '12:34:56.123', '2024-01-02 12:34:56.123 +01:00', '<a/>', null, null], 'at TDS 7.2');
    await close(older);
  },

  async text_1252() {
    const text = '€ Š “x” é';
    const c = await connect();
    await run(c, 'create table tt (v varchar(20))');
    await run(c, `insert into tt values ('${text}')`);
    same(await run(c, 'select v from tt'), [[text]], 'the varchar value');
    await close(c);
  },
};

const name = process.argv[2];
if (!cases[name]) {
  console.log(`no such case: ${name}`);
  process.exit(2);
}
cases[name]().then(
  () => {
    console.log('PASS');
    process.exit(0);
  },
  (err) => {
    console.log(`FAIL: ${err && err.message ? err.message : err}`);
    process.exit(1);
  },
);
