"""What the utilities of the stand-in share: the session, options, messages and progress lines."""
import contextlib
import time

import pymysql

VERSION = "1.0"


class Failure(Exception):
    pass


def say(text, end="\n"):
    print(text, end=end, flush=True)


def describe(error):
    if isinstance(error, pymysql.MySQLError) and len(error.args) == 2:
        return "MySQL Error %d: %s" % error.args
    return str(error)


def ident(name):
    return "`" + name.replace("`", "``") + "`"


def refuse_unknown(options, known):
    if unknown := options.keys() - set(known):
        raise Failure("Invalid options: " + ", ".join(sorted(unknown)))


@contextlib.contextmanager
def worker(summary):
    """Like MySQL Shell's workers, prints the server's error and fails with a mere summary."""
    try:
        yield
    except pymysql.MySQLError as error:
        say("\nERROR: [Worker000]: " + describe(error))
        raise Failure(summary) from error


class Progress:
    def __init__(self, verb, table_count):
        self.verb, self.table_count = verb, table_count
        self.start = time.monotonic()

    def elapsed(self):
        return time.monotonic() - self.start

    def show(self, fraction, byte_count, tables_done):
        megabytes = byte_count / 1e6
        say(f"1 thds {self.verb} - {int(fraction * 100)}% ({megabytes:.2f} MB), {megabytes / self.elapsed():.2f} MB/s, "
            f"{tables_done} / {self.table_count} tables done", end="\r")


class Result:
    """The part of MySQL Shell's result object that Tovra's scripts use."""

    def __init__(self, cursor):
        self.fetch_one, self.fetch_all, self.next_result = cursor.fetchone, cursor.fetchall, cursor.nextset
        self.has_data = lambda: cursor.description is not None
        self.get_column_names = lambda: [column[0] for column in cursor.description]
        self.get_affected_items_count = lambda: cursor.rowcount


class Session:
    """One connection. Binary values arrive as bytes, and all others as the server's text."""

    def __init__(self, ssl_mode, **login):
        verifies = ssl_mode.startswith("VERIFY")
        self.login = dict(login, ssl_verify_cert=verifies, ssl_verify_identity=ssl_mode == "VERIFY_IDENTITY")
        self.connection = pymysql.connect(**self.login, charset="utf8mb4", conv={}, autocommit=True, local_infile=True)
        self.interrupted = False

    def interrupt(self):
        self.interrupted = True
        with contextlib.suppress(pymysql.MySQLError), pymysql.connect(**self.login) as other:
            other.query(f"KILL QUERY {self.connection.thread_id()}")

    def check_interrupt(self):
        if self.interrupted:
            raise Failure("Interrupted by user")

    def execute(self, sql, cursor_type=None):
        self.check_interrupt()
        cursor = self.connection.cursor(cursor_type)
        cursor.execute(sql)
        return cursor

    def run_sql(self, sql):
        return Result(self.execute(sql))

    def rows(self, sql):
        return self.execute(sql).fetchall()

    def literal(self, value):
        if value is None:
            return "NULL"
        return f"X'{value.hex()}'" if isinstance(value, bytes) else f"'{self.connection.escape_string(value)}'"

    def use_neutral_settings(self):
        self.execute("SET time_zone = '+00:00', sql_mode = 'NO_AUTO_VALUE_ON_ZERO', foreign_key_checks = 0")

    def objects(self, schema):
        """The kind and name of everything in the database, in an order in which it can be created."""
        name = self.literal(schema)
        tables = self.rows("SELECT IF(TABLE_TYPE = 'VIEW', 'VIEW', 'TABLE'), TABLE_NAME FROM information_schema.TABLES "
                           f"WHERE TABLE_SCHEMA = {name} ORDER BY TABLE_TYPE <> 'SEQUENCE', TABLE_NAME")
        routines = self.rows("SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES "
                             f"WHERE ROUTINE_SCHEMA = BINARY {name}")
        triggers = self.rows("SELECT 'TRIGGER', TRIGGER_NAME FROM information_schema.TRIGGERS "
                             f"WHERE EVENT_OBJECT_SCHEMA = {name} ORDER BY ACTION_ORDER")
        events = self.rows(f"SELECT 'EVENT', EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = {name}")
        return routines + tables + triggers + events
