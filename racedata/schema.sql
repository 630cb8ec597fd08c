-- Kolmary database. Date-time values are stored as Julian day numbers (REAL); columns declared
-- DATE, TIME and DATETIME hold them. Column positions of startlist, vysllist and vyslhist matter:
-- copies between them go by position.

CREATE TABLE kolmary (
  kolmary      VARCHAR(5) NOT NULL PRIMARY KEY,
  nazov        VARCHAR(40),
  miesto       VARCHAR(30),
  dlzka_trate  REAL,
  termin       DATETIME,
  discipline   VARCHAR(15),
  category     VARCHAR(15),
  obtiaznost   REAL
);

-- The first fitting category in stored order wins, so the key is kept by triggers and not by an
-- index that would reorder "where kolmary=..." look-ups.
CREATE TABLE kategorie (
  kolmary      VARCHAR(5) NOT NULL,
  kategoria    VARCHAR(3) NOT NULL,
  pohlavie     CHAR(1),
  vek_od       INTEGER,
  vek_do       INTEGER,
  nazov        VARCHAR(40)
);

CREATE TRIGGER kategorie_key_insert BEFORE INSERT ON kategorie
WHEN EXISTS (SELECT 1 FROM kategorie WHERE kolmary = NEW.kolmary AND kategoria = NEW.kategoria)
BEGIN
  SELECT RAISE(ABORT, 'UNIQUE constraint failed: kategorie.kolmary, kategorie.kategoria');
END;

CREATE TRIGGER kategorie_key_update BEFORE UPDATE OF kolmary, kategoria ON kategorie
WHEN EXISTS (SELECT 1 FROM kategorie WHERE kolmary = NEW.kolmary AND kategoria = NEW.kategoria
             AND rowid <> OLD.rowid)
BEGIN
  SELECT RAISE(ABORT, 'UNIQUE constraint failed: kategorie.kolmary, kategorie.kategoria');
END;

CREATE TABLE startlist (
  rok          INTEGER,
  kolmary      VARCHAR(5),
  kategoria    VARCHAR(3),
  start_cislo  INTEGER,
  osobne_cislo INTEGER,
  priezvisko   VARCHAR(40),
  meno         VARCHAR(30),
  pohlavie     CHAR(1),
  d_narodenia  DATE,
  ulica        VARCHAR(60),
  mesto        VARCHAR(40),
  psc          VARCHAR(10),
  stat         CHAR(3),
  klub         VARCHAR(60),
  email        VARCHAR(80),
  poznamka     VARCHAR(200),
  uhrada       REAL,
  d_uhrady     DATE,
  d_zapisu     DATE,
  cas_start    TIME
);

CREATE INDEX startlist_start_cislo ON startlist (start_cislo);
CREATE INDEX startlist_kolmary ON startlist (kolmary, start_cislo);
CREATE INDEX startlist_priezvisko ON startlist (priezvisko COLLATE NOCASE);

CREATE TABLE vysllist (
  rok          INTEGER,
  kolmary      VARCHAR(5),
  kategoria    VARCHAR(3),
  start_cislo  INTEGER UNIQUE,
  osobne_cislo INTEGER,
  priezvisko   VARCHAR(40),
  meno         VARCHAR(30),
  pohlavie     CHAR(1),
  d_narodenia  DATE,
  ulica        VARCHAR(60),
  mesto        VARCHAR(40),
  psc          VARCHAR(10),
  stat         CHAR(3),
  klub         VARCHAR(60),
  email        VARCHAR(80),
  poznamka     VARCHAR(200),
  cas_start    TIME,
  cas_ciel     TIME,
  cas          TIME,
  stav         INTEGER DEFAULT 0,
  poradie_cel  INTEGER,
  poradie_kat  INTEGER,
  body         REAL
);

-- The provisional placings count the faster finishers of the race by sex and by category: each
-- count walks only the entries of its own group.
CREATE INDEX vysllist_kolmary_pohlavie_cas ON vysllist (kolmary, pohlavie, cas);
CREATE INDEX vysllist_kolmary_kategoria_cas ON vysllist (kolmary, kategoria, cas);
CREATE INDEX vysllist_cas ON vysllist (cas);

CREATE TABLE vyslhist (
  rok          INTEGER,
  kolmary      VARCHAR(5),
  kategoria    VARCHAR(3),
  start_cislo  INTEGER,
  osobne_cislo INTEGER,
  priezvisko   VARCHAR(40),
  meno         VARCHAR(30),
  pohlavie     CHAR(1),
  d_narodenia  DATE,
  ulica        VARCHAR(60),
  mesto        VARCHAR(40),
  psc          VARCHAR(10),
  stat         CHAR(3),
  klub         VARCHAR(60),
  email        VARCHAR(80),
  poznamka     VARCHAR(200),
  cas          TIME,
  poradie_cel  INTEGER,
  poradie_kat  INTEGER,
  body         REAL
);

CREATE INDEX vyslhist_rok ON vyslhist (rok);
CREATE INDEX vyslhist_osoba ON vyslhist (priezvisko COLLATE NOCASE, meno);
