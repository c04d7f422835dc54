"""util.loadDump and util.importTable."""
import json
import os
import signal
import sys
import time
from pathlib import Path

import pymysql

from .dump import CONTENTS
from . import Failure, Progress, describe, ident, refuse_unknown, say, storage, worker

LOAD_OPTIONS = storage.OPTIONS + ["threads", "showProgress", "progressFile", "resetProgress", "deferTableIndexes",
                                  "analyzeTables", "skipBinlog", "ignoreVersion", "ignoreExistingObjects", "loadUsers",
                                  "handleGrantErrors", "schema", "includeSchemas", "excludeTables"]
IMPORT_OPTIONS = ["schema", "table", "dialect", "skipRows", "threads", "showProgress", "replaceDuplicates", "columns",
                  "linesTerminatedBy", "fieldsEscapedBy", "decodeColumns"]

# What ends a field, encloses it, escapes a character and ends a line.
DIALECTS = {"default": ("\t", "", "\\", "\n"), "csv": (",", '"', "\\", "\r\n"), "csv-unix": (",", '"', "\\", "\n"),
            "tsv": ("\t", '"', "\\", "\r\n"), "json": ("\n", "", "", "\n")}
NO_SUCH_TABLE = 1146
# For the tests: after this many data files a load dies, as it would with the server or the shell killed, or waits
# to be interrupted, as it would behind a stalled server.
KILL_AFTER, HOLD_AFTER = "TOVRA_STANDIN_KILL_AFTER", "TOVRA_STANDIN_HOLD_AFTER"


def prepare(session):
    session.use_neutral_settings()
    if session.rows("SELECT @@local_infile")[0][0] != "1":
        raise Failure("local_infile disabled in server")


def dump(session, location, options):
    refuse_unknown(options, LOAD_OPTIONS)
    prepare(session)
    Load(session, location, options).run()


def table(session, path, options):
    refuse_unknown(options, IMPORT_OPTIONS)
    if options["dialect"] not in DIALECTS:
        raise Failure("dialect value must be " + ", ".join(DIALECTS))
    prepare(session)
    field_end, quote, escape, line_end = DIALECTS[options["dialect"]]
    line_end = options.get("linesTerminatedBy", line_end)
    escape = options.get("fieldsEscapedBy", escape)
    size, literal = Path(path).stat().st_size, session.literal
    columns = ", ".join(f"@{c}" if isinstance(c, int) else ident(c) for c in options.get("columns", []))
    decoded = ", ".join(f"{ident(name)} = {sql}" for name, sql in options.get("decodeColumns", {}).items())
    progress = Progress("importing", 1)
    progress.show(0, 0, 0)
    with worker("Fatal error during import"):
        cursor = session.execute(
            f"LOAD DATA LOCAL INFILE {literal(path)} {'REPLACE' if options['replaceDuplicates'] else 'IGNORE'} "
            f"INTO TABLE {ident(options['schema'])}.{ident(options['table'])} CHARACTER SET utf8mb4 "
            f"FIELDS TERMINATED BY {literal(field_end)} ENCLOSED BY {literal(quote)} ESCAPED BY {literal(escape)} "
            f"LINES TERMINATED BY {literal(line_end)} IGNORE {options['skipRows']} LINES ({columns})"
            + (f" SET {decoded}" if decoded else ""))
    progress.show(1, size, 1)
    say("")
    # The server's own account, "Records: 3  Deleted: 0  Skipped: 1  Warnings: 1", as MySQL Shell prints it.
    counts = (cursor.connection._result.message or b"").decode()
    say(f"File '{path}' ({size} bytes) was imported in {progress.elapsed():.4f} sec")
    say(f"Total rows affected in {options['schema']}.{options['table']}: {counts}")


def qualified_name(text):
    """"`a``b`.`c`" or "a.c" as ("a`b", "c"), as MySQL Shell reads the names of its filters."""
    parts, rest = [], text
    while rest:
        if rest.startswith("`"):
            end = 1
            while True:
                end = rest.index("`", end)
                if rest[end + 1:end + 2] != "`":
                    break
                end += 2
            parts.append(rest[1:end].replace("``", "`"))
            rest = rest[end + 1:]
        else:
            name, _, tail = rest.partition(".")
            parts.append(name)
            rest = "." + tail if tail else ""
        if rest.startswith("."):
            rest = rest[1:]
        elif rest:
            raise Failure(f"Invalid table name: {text}")
    if len(parts) != 2:
        raise Failure(f"Invalid table name: {text}")
    return tuple(parts)


class Load:
    """The progress file gets one line when the load begins, and one for each data file that is in."""

    def __init__(self, session, location, options):
        self.session, self.options = session, options
        self.storage = storage.open_storage(location, options)
        self.files = self.storage.names()
        if "@.json" not in self.files:
            raise Failure(f"Cannot open file '{location}/@.json'")
        if "@.done.json" not in self.files:
            raise Failure("Incomplete dump")
        self.schemas = self.chosen_schemas()
        self.progress_file = Path(options["progressFile"])
        if options["resetProgress"]:
            self.progress_file.unlink(missing_ok=True)
        lines = self.progress_file.read_text().splitlines() if self.progress_file.exists() else []
        self.done = {json.loads(line)["done"] for line in lines}

    def chosen_schemas(self):
        wanted = self.options.get("includeSchemas")
        excluded = {qualified_name(text) for text in self.options.get("excludeTables", [])}
        schemas = [schema for schema in json.loads(self.storage.read(CONTENTS))
                   if not wanted or schema["name"] in wanted]
        for schema in schemas:
            # A trigger goes with its table.
            schema["objects"] = [item for item in schema["objects"]
                                 if (schema["name"], item.get("table", item["name"])) not in excluded]
        if "schema" in self.options:
            if len(schemas) != 1:
                raise Failure("The 'schema' option can only be used when loading a single schema.")
            schemas[0]["name"] = self.options["schema"]
        return schemas

    def run(self):
        self.check_version()
        if self.options["skipBinlog"]:
            self.session.execute("SET sql_log_bin = 0")
        self.existing = {schema["name"]: set(self.session.objects(schema["name"])) for schema in self.schemas}
        if self.done:
            say("NOTE: Load progress file detected. Resuming load.")
        else:
            self.check_existing()
            self.mark_done("start")

        with worker("Error loading dump"):
            say("Executing DDL")
            for schema in self.schemas:
                self.session.execute(f"CREATE DATABASE IF NOT EXISTS {ident(schema['name'])} {schema['defaults']}")
            self.create("TABLE", "FUNCTION", "PROCEDURE")
            self.create("VIEW")
            say("Starting data load")
            self.load_data()
            if self.options["analyzeTables"] == "on":
                say("Analyzing tables")
                for schema, item in self.objects("TABLE"):
                    self.session.execute(f"ANALYZE TABLE {ident(schema)}.{ident(item['name'])}")
            say("Executing common postamble SQL")
            self.create("TRIGGER", "EVENT")
            if self.options["loadUsers"] and "@.users.sql" in self.files:
                self.load_users()

    def check_version(self):
        source = json.loads(self.storage.read("@.json"))["serverVersion"]
        target = self.session.rows("SELECT @@version")[0][0]
        if source.split(".")[0] != target.split(".")[0] and not self.options["ignoreVersion"]:
            raise Failure("MySQL version mismatch")

    def check_existing(self):
        say("Checking for pre-existing objects...")
        clashes = [(schema, item) for schema, item in self.objects() if self.exists(schema, item)]
        if clashes and not self.options["ignoreExistingObjects"]:
            for schema, item in clashes:
                say(f"ERROR: Schema {ident(schema)} already contains a {item['kind'].lower()} named {item['name']}")
            raise Failure("Duplicate objects found in destination database")

    def mark_done(self, step):
        with self.progress_file.open("a") as file:
            file.write(json.dumps({"done": step}) + "\n")

    def objects(self, *kinds):
        return [(schema["name"], item) for schema in self.schemas for item in schema["objects"]
                if not kinds or item["kind"] in kinds]

    def exists(self, schema, item):
        return (item["kind"], item["name"]) in self.existing[schema]

    def create(self, *kinds):
        """A view that needs one yet to come goes to the back of the queue."""
        queue = [(schema, item) for schema, item in self.objects(*kinds) if not self.exists(schema, item)]
        postponed = 0
        while queue:
            schema, item = queue.pop(0)
            self.session.execute("USE " + ident(schema))
            self.session.execute("SET sql_mode = " + self.session.literal(item["mode"] or ""))
            try:
                self.session.execute(item["sql"])
                postponed = 0
            except pymysql.MySQLError as error:
                postponed += 1
                if error.args[0] != NO_SUCH_TABLE or postponed > len(queue):
                    raise
                queue.append((schema, item))
        self.session.use_neutral_settings()

    def load_data(self):
        tables = self.objects("TABLE")
        total = sum(len(item["chunks"]) for _, item in tables)
        progress, chunks_done, byte_count = Progress("loading", len(tables)), 0, 0
        for tables_done, (schema, item) in enumerate(tables):
            self.session.execute("USE " + ident(schema))
            for chunk in item["chunks"]:
                if chunk not in self.done:
                    byte_count += self.load_chunk(chunk)
                chunks_done += 1
                progress.show(chunks_done / total, byte_count, tables_done)
                self.after_chunk(chunks_done)
        progress.show(1, byte_count, len(tables))
        say("")

    def after_chunk(self, count):
        if os.environ.get(KILL_AFTER) == str(count):
            sys.stdout.flush()
            os.kill(os.getpid(), signal.SIGKILL)
        while os.environ.get(HOLD_AFTER) == str(count):
            self.session.check_interrupt()
            time.sleep(0.02)

    def load_chunk(self, name):
        statement = storage.decompress(name, self.storage.read(name))
        self.session.execute(statement)
        self.mark_done(name)
        return len(statement)

    def load_users(self):
        for statement in self.storage.read("@.users.sql").decode().splitlines():
            try:
                self.session.execute(statement)
            except pymysql.MySQLError as error:
                say(f"WARNING: {describe(error)} while executing: {statement}")
