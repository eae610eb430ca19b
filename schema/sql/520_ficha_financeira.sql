-- The partner card's financial sheet: the interest, fine and index currency
-- of a title type, used to estimate what an overdue receivable owes.
ALTER TABLE TGFTIT ADD COLUMN PERCMULTA FLOAT DEFAULT 0;
ALTER TABLE TGFTIT ADD COLUMN PERCJUROS FLOAT DEFAULT 0;
ALTER TABLE TGFTIT ADD COLUMN CODMOEDA SMALLINT DEFAULT 0;

-- The route of a load order, shown by the load-order view.
ALTER TABLE TGFORD ADD COLUMN ROTEIRO TEXT;
