#include "tests/support/HostileTable.h"

namespace tovra::test::HostileTable {

void create(TestDatabase &database)
{
    database.client().query(R"(
        CREATE TABLE hostile (
            id BINARY(16) NOT NULL PRIMARY KEY,
            serial INT NOT NULL AUTO_INCREMENT UNIQUE,
            bytes BLOB,
            large LONGBLOB,
            flags BIT(11) DEFAULT b'101',
            place POINT,
            ratio FLOAT DEFAULT 16777216,
            precise DOUBLE,
            amount DECIMAL(30,10) NOT NULL DEFAULT -1.5 CHECK (amount <> 13),
            note VARCHAR(40) DEFAULT 'it''s a \\ 😀',
            body TEXT COLLATE utf8mb4_uca1400_as_cs DEFAULT 'NULL 🙂',
            legacy VARCHAR(10) CHARACTER SET latin1 DEFAULT 'why?',
            mask VARBINARY(4) NOT NULL DEFAULT 0xFF00,
            mood ENUM('2', '1', 'a,''b'),
            seen TIMESTAMP(3) NULL DEFAULT CURRENT_TIMESTAMP(3) ON UPDATE CURRENT_TIMESTAMP(3),
            doc JSON,
            secret INT INVISIBLE DEFAULT (1 + 2),
            `odd ``name` VARCHAR(50) AS (CONCAT(note, '🎉')) VIRTUAL,
            doubled DOUBLE AS (precise * 2) STORED INVISIBLE,
            KEY by_note (note(5) DESC, amount) COMMENT 'prefix',
            CONSTRAINT sane CHECK (note <> '💣')
        ))");
}

void fill(TestDatabase &database, bool large)
{
    QByteArray everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += char(byte);
    database.run("SET @bytes = X'" + everyByte.toHex() + "', @times = " + (large ? "36000" : "2") + ";" + R"(
        SET @mode = @@sql_mode, sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO';
        INSERT INTO hostile (id, serial, bytes, large, flags, place, ratio, precise, amount, note, body, legacy, mood,
                             seen, doc, secret) VALUES
            (X'00FF275C0A0D1A000000000000000080', 0, @bytes, REPEAT(@bytes, @times), b'10000000001', POINT(1.5, -2.25),
             16777216, 0.1e0 + 0.2e0, 12345678901234567890.0123456789, 'a\0b😀''\\"\r\n', CONCAT(_utf8mb4 X'EFBBBF', 'x '),
             'été', '1', FROM_UNIXTIME(1729989000.125), '{"b": 1.10, "b": [1e2]}', 7),
            (X'00000000000000000000000000000000', 1, '', '', 0, NULL, 0.1, -1e-300, 0, '', '', '', 'a,''b', NULL, '""', 0),
            ('text key', 2, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, '\\N', NULL, NULL, NULL, NULL, NULL);
        SET sql_mode = @mode)");
}

QStringList values(TestDatabase &database)
{
    return database.rows(
        "SELECT HEX(id), serial, HEX(bytes), MD5(large), BIN(flags), HEX(place), ratio + 0e0, precise, "
        "amount, HEX(note), HEX(body), HEX(legacy), HEX(mask), mood + 0, UNIX_TIMESTAMP(seen), "
        "QUOTE(doc), secret, HEX(`odd ``name`), doubled FROM hostile ORDER BY id");
}

QString checksum(TestDatabase &database)
{
    return database.client().query("CHECKSUM TABLE hostile").text(0, 1).value();
}

} // namespace tovra::test::HostileTable
