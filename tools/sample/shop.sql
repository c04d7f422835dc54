-- A small outdoor shop. Run it in an empty database on MariaDB; the rows are the same every time.

CREATE TABLE countries (
    code CHAR(2) PRIMARY KEY,
    name VARCHAR(60) NOT NULL,
    currency CHAR(3) NOT NULL,
    vat_rate DECIMAL(4, 2) NOT NULL
);

CREATE TABLE customers (
    id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY,
    name VARCHAR(80) NOT NULL,
    email VARCHAR(120) NOT NULL UNIQUE,
    country_code CHAR(2) NOT NULL,
    tier ENUM('standard', 'plus', 'trade') NOT NULL DEFAULT 'standard',
    preferences JSON,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    CONSTRAINT customers_country FOREIGN KEY (country_code) REFERENCES countries (code)
) COMMENT 'People and businesses with an account';

CREATE TABLE products (
    id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY,
    sku VARCHAR(16) NOT NULL UNIQUE,
    name VARCHAR(80) NOT NULL,
    category ENUM('packs', 'shelter', 'clothing', 'kitchen', 'lighting') NOT NULL,
    price DECIMAL(8, 2) NOT NULL,
    stock INT NOT NULL DEFAULT 0,
    attributes JSON
);

CREATE TABLE orders (
    id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY,
    customer_id INT UNSIGNED NOT NULL,
    status ENUM('pending', 'paid', 'shipped', 'delivered', 'cancelled') NOT NULL DEFAULT 'pending',
    total DECIMAL(10, 2) NOT NULL DEFAULT 0 COMMENT 'Grows as items are added',
    note VARCHAR(200),
    placed_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    KEY orders_placed_at (placed_at),
    CONSTRAINT orders_customer FOREIGN KEY (customer_id) REFERENCES customers (id)
);

CREATE TABLE order_items (
    order_id INT UNSIGNED NOT NULL,
    product_id INT UNSIGNED NOT NULL,
    quantity SMALLINT UNSIGNED NOT NULL DEFAULT 1,
    unit_price DECIMAL(8, 2) NOT NULL,
    PRIMARY KEY (order_id, product_id),
    CONSTRAINT order_items_order FOREIGN KEY (order_id) REFERENCES orders (id) ON DELETE CASCADE,
    CONSTRAINT order_items_product FOREIGN KEY (product_id) REFERENCES products (id)
);

CREATE TRIGGER order_items_add_to_total AFTER INSERT ON order_items FOR EACH ROW
    UPDATE orders SET total = total + NEW.quantity * NEW.unit_price WHERE id = NEW.order_id;

CREATE VIEW monthly_revenue AS
    SELECT DATE_FORMAT(placed_at, '%Y-%m') AS month, COUNT(*) AS orders, SUM(total) AS revenue
    FROM orders WHERE status <> 'cancelled' GROUP BY month;

DELIMITER //
CREATE PROCEDURE customer_summary(IN customer INT UNSIGNED)
BEGIN
    SELECT name, email, tier FROM customers WHERE id = customer;
    SELECT id, status, total, placed_at FROM orders WHERE customer_id = customer ORDER BY placed_at DESC;
END//
DELIMITER ;

INSERT INTO countries VALUES
    ('DE', 'Germany', 'EUR', 19), ('FR', 'France', 'EUR', 20), ('GB', 'United Kingdom', 'GBP', 20),
    ('NL', 'Netherlands', 'EUR', 21), ('SE', 'Sweden', 'SEK', 25), ('NO', 'Norway', 'NOK', 25),
    ('ES', 'Spain', 'EUR', 21), ('IT', 'Italy', 'EUR', 22), ('CH', 'Switzerland', 'CHF', 8.1),
    ('US', 'United States', 'USD', 0), ('CA', 'Canada', 'CAD', 5), ('JP', 'Japan', 'JPY', 10);

INSERT INTO customers
SELECT seq, CONCAT(first, ' ', last),
    CONCAT(LOWER(first), '.', seq, '@example.', ELT(1 + seq % 3, 'com', 'org', 'net')),
    ELT(1 + dice % 16, 'DE', 'DE', 'DE', 'FR', 'FR', 'GB', 'GB', 'NL', 'SE', 'NO', 'ES', 'IT', 'CH', 'US', 'CA', 'JP'),
    ELT(1 + dice % 7, 'standard', 'standard', 'standard', 'standard', 'plus', 'plus', 'trade'),
    IF(dice % 5 = 0, NULL, JSON_OBJECT('newsletter', dice % 3 = 0, 'units', IF(dice % 11 < 2, 'imperial', 'metric'))),
    '2023-01-09' + INTERVAL seq * 76000 + dice % 70000 SECOND
FROM (
    SELECT seq, CRC32(MD5(seq)) AS dice,
        ELT(1 + seq % 19, 'Amara', 'Ben', 'Clara', 'Diego', 'Elin', 'Farid', 'Greta', 'Hiro', 'Ines', 'Jonas', 'Keiko',
            'Luca', 'Maya', 'Nils', 'Olivia', 'Pierre', 'Rosa', 'Sam', 'Tomas') AS first,
        ELT(1 + seq * 7 % 23, 'Andersen', 'Bianchi', 'Costa', 'Dubois', 'Eriksson', 'Fischer', 'García', 'Haddad', 'Ito',
            'Jansen', 'Kowalski', 'Lindqvist', 'Müller', 'Novak', 'O''Brien', 'Patel', 'Quinn', 'Rossi', 'Sato',
            'Tremblay', 'Urban', 'Visser', 'Walker') AS last
    FROM seq_1_to_400
) AS people;

INSERT INTO products
SELECT seq, CONCAT('OUT-', 1000 + seq),
    CONCAT(ELT(1 + (seq - 1) DIV 10, 'Alpine', 'Fjord', 'Ridge', 'Tundra', 'Canyon', 'Boreal'), ' ',
        ELT(kind, 'Daypack', 'Trekking Pack', 'Tent', 'Tarp', 'Rain Jacket', 'Fleece', 'Stove', 'Kettle', 'Headlamp',
            'Lantern')),
    1 + (kind - 1) DIV 2,
    ELT(kind, 59, 149, 289, 69, 139, 64, 49, 19, 29, 24) + dice % 6 * 5 + 0.9,
    dice % 240,
    JSON_OBJECT('colour', ELT(1 + dice % 4, 'moss', 'slate', 'ember', 'sand'), 'grams', 90 + dice % 1400)
FROM (SELECT seq, 1 + (seq - 1) % 10 AS kind, CRC32(MD5(seq)) AS dice FROM seq_1_to_60) AS goods;

INSERT INTO orders (id, customer_id, status, note, placed_at)
SELECT seq, 1 + dice % 400,
    CASE WHEN dice % 23 = 0 THEN 'cancelled' WHEN seq < 1700 THEN 'delivered'
        ELSE ELT(1 + dice % 3, 'pending', 'paid', 'shipped') END,
    ELT(1 + dice % 29, 'Leave with the neighbour', 'Gift wrap, please', '10% loyalty voucher', 'Call before delivery'),
    '2024-01-02' + INTERVAL ROUND(POW(seq / 2000, 0.8) * 62000000) + dice % 20000 SECOND
FROM (SELECT seq, CRC32(SHA1(seq)) AS dice FROM seq_1_to_2000) AS sales;

INSERT INTO order_items
SELECT sale.seq, products.id, 1 + (CRC32(MD5(sale.seq * line.seq)) % 5 = 0), products.price
FROM seq_1_to_2000 AS sale
JOIN seq_1_to_4 AS line ON line.seq <= 1 + CRC32(MD5(sale.seq)) % 4
JOIN products ON products.id = 1 + (CRC32(sale.seq) + line.seq * 13) % 60;

ANALYZE TABLE countries, customers, products, orders, order_items;
