"""util.dumpInstance, util.dumpSchemas and util.dumpTables.

Beside MySQL Shell's metadata files, a dump is "@.contents.json", which holds every definition and names the data
files, and the data files, each one INSERT statement, compressed as asked.
"""
import hashlib
import json
import re
import time

import pymysql.cursors

from . import VERSION, Failure, Progress, ident, refuse_unknown, say, storage, worker

OPTIONS = storage.OPTIONS + ["threads", "consistent", "skipConsistencyChecks", "showProgress", "checksum",
                             "compression", "triggers", "bytesPerChunk", "chunking", "maxRate"]
SCHEMA_OPTIONS = OPTIONS + ["excludeTables", "routines", "events"]
SYSTEM_SCHEMAS = {"information_schema", "mysql", "performance_schema", "sys"}
SWITCHES = {"PROCEDURE": "routines", "FUNCTION": "routines", "EVENT": "events", "TRIGGER": "triggers"}
LARGEST_STATEMENT = 1_000_000
FORMAT_VERSION = "2.0.1"
# Like every file of the stand-in's own, it begins with "@.", where a dump keeps its global files.
CONTENTS = "@.contents.json"


def instance(session, location, options):
    refuse_unknown(options, SCHEMA_OPTIONS + ["users"])
    names = [name for name, in session.rows("SHOW DATABASES") if name not in SYSTEM_SCHEMAS]
    Dump(session, location, options).write("dumpInstance", names)


def schemas(session, names, location, options):
    refuse_unknown(options, SCHEMA_OPTIONS)
    Dump(session, location, options).write("dumpSchemas", names)


def tables(session, schema, names, location, options):
    refuse_unknown(options, OPTIONS)
    if missing := set(names) - {name for _, name in session.objects(schema)}:
        raise Failure(f"Following tables were not found in the schema '{schema}': {', '.join(sorted(missing))}")
    Dump(session, location, options, names).write("dumpTables", [schema])


def byte_count(text):
    if not (match := re.fullmatch(r"(\d+)([kMG]?)", text)):
        raise Failure(f'Wrong input number "{text}"')
    return int(match[1]) * {"": 1, "k": 10**3, "M": 10**6, "G": 10**9}[match[2]]


def now():
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime())


class Dump:
    def __init__(self, session, location, options, only_tables=None):
        self.session, self.options, self.only_tables = session, options, only_tables
        self.chunk_size = min(byte_count(options.get("bytesPerChunk", "64M")), LARGEST_STATEMENT)
        self.max_rate = byte_count(options.get("maxRate", "0"))
        try:
            self.compression, self.level = storage.compression(options.get("compression", "zstd"))
        except ValueError as error:
            raise Failure(str(error)) from error
        self.checksums, self.file_bytes, self.data_bytes = {}, {}, 0
        self.storage = storage.open_storage(location, options)
        if self.storage.names():
            raise Failure(f"Cannot proceed with the dump, '{location}' already exists and is not empty.")

    def write(self, origin, names):
        self.session.use_neutral_settings()
        if self.options.get("consistent", True):
            say("Acquiring global read lock")
            self.session.execute("START TRANSACTION WITH CONSISTENT SNAPSHOT")
        say("Gathering information - done")
        contents = [self.describe_schema(name) for name in names]

        say("Writing global DDL files")
        users = self.write_users() if self.options.get("users") else []
        # As MySQL Shell does, "version" is that of the dump format, and the shell names itself as the dumper.
        self.write_json("@.json", {"dumper": f"mysqlsh stand-in Ver {VERSION} for Tovra's tests",
                                   "version": FORMAT_VERSION, "origin": origin, "begin": now(),
                                   "options": {"compression": self.compression},
                                   "schemas": names, "basenames": {name: name for name in names}, "users": users,
                                   "serverVersion": self.session.rows("SELECT @@version")[0][0]})
        say("Running data dump using 1 thread.")
        with worker("Fatal error during dump"):
            table_bytes = self.write_data(contents)
        self.write_json(CONTENTS, contents)
        if self.options.get("checksum"):
            self.write_json("@.checksums.json", self.checksums)
        # As MySQL Shell does, the completion file names each data file with its size.
        self.write_json("@.done.json", {"end": now(), "dataBytes": self.data_bytes, "tableDataBytes": table_bytes,
                                        "chunkFileBytes": self.file_bytes})

    def write_json(self, name, value):
        self.session.check_interrupt()
        self.storage.write(name, json.dumps(value, indent=2).encode())

    def write_users(self):
        accounts = [ident(user) + "@" + ident(host) for user, host in self.session.rows(
            "SELECT User, Host FROM mysql.user WHERE Host <> '' AND User NOT RLIKE '^(mariadb|mysql)[.]'")]
        lines = []
        for account in accounts:
            create, = self.session.rows("SHOW CREATE USER " + account)[0]
            lines.append(create.replace("CREATE USER", "CREATE USER IF NOT EXISTS", 1))
            lines += [grant for grant, in self.session.rows("SHOW GRANTS FOR " + account)]
        self.storage.write("@.users.sql", "".join(line + ";\n" for line in lines).encode())
        return accounts

    def describe_schema(self, schema):
        # Also keeps the database's name out of the definitions of its views.
        self.session.execute("USE " + ident(schema))
        charset, collation = self.session.rows("SELECT @@character_set_database, @@collation_database")[0]
        objects = [self.describe_object(schema, kind, name) for kind, name in self.session.objects(schema)
                   if kind not in SWITCHES or self.options.get(SWITCHES[kind])]
        return {"name": schema, "defaults": f"CHARACTER SET {charset} COLLATE {collation}",
                "objects": [item for item in objects if self.includes(schema, item["table"])]}

    def includes(self, schema, table):
        if self.only_tables is not None:
            return table in self.only_tables
        return f"{schema}.{table}" not in self.options.get("excludeTables", [])

    def describe_object(self, schema, kind, name):
        table, mode = None, None
        if kind == "TRIGGER":
            # SHOW CREATE TRIGGER repeats the statement as it was typed, with any database names in it.
            table, mode, timing, body = self.session.rows(
                "SELECT EVENT_OBJECT_TABLE, SQL_MODE, CONCAT(ACTION_TIMING, ' ', EVENT_MANIPULATION), ACTION_STATEMENT "
                f"FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = {self.session.literal(schema)} "
                f"AND TRIGGER_NAME = BINARY {self.session.literal(name)}")[0]
            sql = f"CREATE TRIGGER {ident(name)} {timing} ON {ident(table)} FOR EACH ROW {body}"
        else:
            row = self.session.execute(f"SHOW CREATE {kind} {ident(name)}", pymysql.cursors.DictCursor).fetchone()
            sql, mode = row["Create " + kind.title()], row.get("sql_mode")
            table = name if kind in ("TABLE", "VIEW") else None
        return {"kind": kind, "name": name, "table": table, "sql": sql, "mode": mode, "chunks": []}

    def write_data(self, contents):
        work = [(schema["name"], item) for schema in contents for item in schema["objects"] if item["kind"] == "TABLE"]
        table_bytes = {schema["name"]: {} for schema in contents}
        progress = Progress("dumping", len(work))
        for done, (schema, table) in enumerate(work):
            before = self.data_bytes
            for statement in self.insert_statements(schema, table["name"]):
                table["chunks"].append(self.write_chunk(statement.encode()))
                progress.show(done / len(work), self.data_bytes, done)
                while self.max_rate and self.data_bytes > self.max_rate * progress.elapsed():
                    self.session.check_interrupt()
                    time.sleep(0.02)
            table_bytes[schema][table["name"]] = self.data_bytes - before
        progress.show(1, self.data_bytes, len(work))
        say("")
        return table_bytes

    def write_chunk(self, content):
        self.session.check_interrupt()
        name = f"@.data@{len(self.checksums)}.sql" + storage.SUFFIXES[self.compression]
        stored = storage.compress(self.compression, self.level, content)
        self.storage.write(name, stored)
        self.file_bytes[name] = len(stored)
        self.checksums[name] = hashlib.sha256(content).hexdigest()
        self.data_bytes += len(content)
        return name

    def insert_statements(self, schema, table):
        literal = self.session.literal
        columns = self.session.rows(
            f"SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = {literal(schema)} "
            f"AND TABLE_NAME = {literal(table)} AND EXTRA NOT RLIKE '(VIRTUAL|STORED) GENERATED' "
            "ORDER BY ORDINAL_POSITION")
        head = f"INSERT INTO {ident(table)} ({', '.join(ident(name) for name, _ in columns)}) VALUES\n"
        # A FLOAT prints with six digits, and a DOUBLE with all.
        selection = ", ".join(ident(name) + (" + 0e0" if kind == "float" else "") for name, kind in columns)
        rows, size = [], 0
        query = f"SELECT {selection} FROM {ident(schema)}.{ident(table)}"
        for row in self.session.execute(query, pymysql.cursors.SSCursor):
            rows.append("(" + ",".join(map(literal, row)) + ")")
            size += len(rows[-1])
            if size >= self.chunk_size:
                yield head + ",\n".join(rows)
                rows, size = [], 0
        if rows:
            yield head + ",\n".join(rows)
