#include "bench/Orders.h"

namespace tovra::bench {

QString orders(const QString &key)
{
    return QString(R"(
        CREATE TABLE orders (
            shop INT NOT NULL, id BIGINT NOT NULL, customer INT NOT NULL, status VARCHAR(16) NOT NULL,
            email VARCHAR(80), total DECIMAL(10,2), weight DOUBLE, placed DATETIME, token CHAR(32), note TEXT,
            PRIMARY KEY (%1));
        INSERT INTO orders
        SELECT seq DIV 100000, seq, seq * 7919 % 50000, ELT(seq % 3 + 1, 'paid', 'shipped', 'cancelled'),
               CONCAT('customer', seq, '@example.com'), seq % 99991 / 100, seq % 977 / 8e0,
               '2024-01-01' + INTERVAL seq SECOND, MD5(seq), IF(seq % 4, CONCAT('Ring twice, it''s door ', seq), NULL)
        FROM seq_1_to_%2)")
        .arg(key, QString::number(orderCount));
}

} // namespace tovra::bench
