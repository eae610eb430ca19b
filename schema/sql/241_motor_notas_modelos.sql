-- Note e-mail: the address of an employee, to whom a note of his is sent.
ALTER TABLE TFPFUN ADD COLUMN EMAIL VARCHAR(80);
