-- Report kinds such as "FOLRELDOC" are longer than one letter.
ALTER TABLE TSIIMP ALTER COLUMN TIPO TYPE VARCHAR(20);
