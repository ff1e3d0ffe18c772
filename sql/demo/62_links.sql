-- Demo instance: the links of TRAL to the audit database and to the cube
-- database. Run as TRAL. The installer fills in the passwords of the links'
-- users (SQL*Plus substitution variables) and never keeps the filled text.

CREATE DATABASE LINK VESKAUDT CONNECT TO TRAL IDENTIFIED BY "&VESKAUDT_TRAL_PASSWORD" USING 'VESKAUDT';
CREATE DATABASE LINK KOCKA CONNECT TO KOCKA IDENTIFIED BY "&KOCKA_PASSWORD" USING 'KOCKA';
