-- Demo instance: the key from document lines to articles, disabled because
-- two lines name articles deleted long ago (the orphans of 20_data.sql).
-- Run as SYS (AS SYSDBA).

ALTER SESSION SET CURRENT_SCHEMA = TRAL;

ALTER TABLE POSTAVKA ADD CONSTRAINT POSTAVKA_ARTIKEL_FK
  FOREIGN KEY (ARTIKEL_ID) REFERENCES ARTIKEL (ARTIKEL_ID) DISABLE;
