-- The databases that the scripted modes drive. Loaded afresh before each mode; the rows are the same every time.

DROP DATABASE IF EXISTS shop;
DROP DATABASE IF EXISTS shop_old;
DROP DATABASE IF EXISTS shop2;
DROP DATABASE IF EXISTS billing;
DROP DATABASE IF EXISTS erd_demo;
DROP DATABASE IF EXISTS many;
DROP DATABASE IF EXISTS big150;
DROP DATABASE IF EXISTS bigdb;
DROP DATABASE IF EXISTS bigdb_restored;
DROP USER IF EXISTS 'app'@'%';
DROP USER IF EXISTS 'newbie'@'%';
DROP ROLE IF EXISTS writer;

CREATE DATABASE shop;
USE shop;

CREATE TABLE customers (
    id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY,
    email VARCHAR(120) NOT NULL,
    name VARCHAR(80) NOT NULL,
    profile JSON,
    created_at DATETIME NOT NULL DEFAULT '2026-01-05 09:00:00'
);
INSERT INTO customers (id, email, name, profile, created_at) VALUES
    (1, 'ada@example.com', 'Ada Byron', '{"tier": "plus", "newsletter": true}', '2026-01-05 09:00:00'),
    (2, 'linus@example.com', 'Linus Lee', '{"tier": "standard"}', '2026-02-11 14:30:00'),
    (3, 'grace@example.com', 'Grace Hill', '{"tier": "trial", "tags": ["new"]}', '2026-03-20 08:15:00');

CREATE TABLE orders (
    id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY,
    customer_id INT UNSIGNED NOT NULL,
    total DECIMAL(10, 2) NOT NULL,
    status VARCHAR(20) NOT NULL DEFAULT 'paid',
    CONSTRAINT orders_customer FOREIGN KEY (customer_id) REFERENCES customers (id)
);
INSERT INTO orders (id, customer_id, total, status) VALUES (1, 1, 10.00, 'paid'), (2, 2, 20.00, 'paid'),
    (3, 1, 30.00, 'shipped');

CREATE TABLE activity_log (
    id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY,
    customer_id INT UNSIGNED NOT NULL,
    action VARCHAR(40) NOT NULL,
    happened_at DATETIME NOT NULL,
    KEY activity_customer (customer_id),
    CONSTRAINT activity_customer FOREIGN KEY (customer_id) REFERENCES customers (id)
);
INSERT INTO activity_log (customer_id, action, happened_at) VALUES (1, 'signed in', '2026-04-01 10:00:00'),
    (2, 'ordered', '2026-04-01 11:00:00'), (1, 'signed out', '2026-04-01 12:00:00');

CREATE TABLE logs (message VARCHAR(200), level VARCHAR(10));
INSERT INTO logs VALUES ('started', 'info'), ('first', 'info'), ('stopped', 'warn');

DELIMITER //
CREATE PROCEDURE two(n INT)
BEGIN
    SELECT n AS one;
    SELECT n * 2 AS two, n * 3 AS three;
END //
DELIMITER ;

CREATE DATABASE shop_old;
USE shop_old;
CREATE TABLE customers (
    id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY,
    email VARCHAR(80) NOT NULL,
    name VARCHAR(80) NOT NULL
);
INSERT INTO customers (id, email, name) VALUES (1, 'ada@example.com', 'Ada Byron'), (2, 'linus@example.com', 'Linus');
CREATE TABLE orders (
    id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY,
    customer_id INT UNSIGNED NOT NULL,
    total DECIMAL(10, 2) NOT NULL
);
INSERT INTO orders (id, customer_id, total) VALUES (1, 1, 10.00), (2, 2, 25.00);

-- What the cloud backup takes.
CREATE DATABASE shop2;
USE shop2;
CREATE TABLE products (id INT PRIMARY KEY, name VARCHAR(80) NOT NULL, price DECIMAL(10, 2) NOT NULL);
INSERT INTO products VALUES (1, 'Lamp', 25.00), (2, 'Desk', 140.00), (3, 'Chair', 60.00);

CREATE DATABASE billing;
USE billing;
CREATE TABLE invoices (
    id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY,
    order_id INT UNSIGNED NOT NULL,
    amount DECIMAL(10, 2) NOT NULL,
    issued_on DATE NOT NULL
);
INSERT INTO invoices (order_id, amount, issued_on) VALUES (1, 10.00, '2026-04-02'), (2, 20.00, '2026-04-03');

CREATE DATABASE erd_demo;
USE erd_demo;
CREATE TABLE authors (id INT PRIMARY KEY, name VARCHAR(80) NOT NULL);
CREATE TABLE books (
    id INT PRIMARY KEY,
    author_id INT NOT NULL,
    title VARCHAR(120) NOT NULL,
    CONSTRAINT books_author FOREIGN KEY (author_id) REFERENCES authors (id)
);
CREATE TABLE reviews (
    id INT PRIMARY KEY,
    book_id INT NOT NULL,
    stars TINYINT NOT NULL,
    CONSTRAINT reviews_book FOREIGN KEY (book_id) REFERENCES books (id)
);

CREATE TABLE services (id INT PRIMARY KEY, name VARCHAR(80) NOT NULL, price DECIMAL(10, 2) NOT NULL);
INSERT INTO services VALUES (1, 'Tuning', 40.00), (2, 'Repair', 90.00), (3, 'Cleaning', 15.00);
CREATE TABLE bookings (
    id INT PRIMARY KEY,
    service_id INT NOT NULL,
    status VARCHAR(20) NOT NULL,
    booked_for DATE NOT NULL,
    CONSTRAINT bookings_service FOREIGN KEY (service_id) REFERENCES services (id)
);
INSERT INTO bookings VALUES (1, 1, 'done', '2026-04-01'), (2, 2, 'done', '2026-04-02'), (3, 3, 'open', '2026-04-03'),
    (4, 1, 'open', '2026-04-04'), (5, 2, 'cancelled', '2026-04-05');

CREATE DATABASE many;
CREATE DATABASE big150;
CREATE DATABASE bigdb;
USE bigdb;
CREATE TABLE users (
    id INT PRIMARY KEY,
    email VARCHAR(120) NOT NULL,
    name VARCHAR(80) NOT NULL,
    UNIQUE KEY users_email (email)
);
CREATE TABLE orders (
    id INT PRIMARY KEY,
    user_id INT NOT NULL,
    total DECIMAL(10, 2) NOT NULL,
    note VARCHAR(200),
    KEY orders_user (user_id),
    CONSTRAINT orders_user FOREIGN KEY (user_id) REFERENCES users (id)
);

CREATE USER 'app'@'%' IDENTIFIED BY 'app-password-not-secret';
GRANT SELECT, INSERT, UPDATE, DELETE ON shop.* TO 'app'@'%';
CREATE ROLE writer;
GRANT INSERT, UPDATE, DELETE ON shop.* TO writer;
