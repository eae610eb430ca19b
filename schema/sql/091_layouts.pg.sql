-- Screen keys of saved filters are longer than one letter (the width the
-- report kinds already use).
ALTER TABLE TSIIMP ALTER COLUMN TIPO TYPE VARCHAR(20);
