/*
 * Sets up a known March 2010 scenario, runs the generator over it and hands the outcome to the
 * tests. SetUp fills the master rows and the options; a test then adds book rows with Livro or
 * EntradaST and payments with TituloGNRE, and calls Gera, whose lines Tipo can narrow down. Rows
 * and option changes must come before Gera, because the generator is built and run inside that
 * call. The constants at the end repeat identities from SetUp in padded form, so the two must
 * change together.
 */
#pragma once
// The books' database with company 1 (SP) filled for the state file: its
// registration, address and telephone, partners 10 (SP) and 20 (RJ) with
// their registrations, book rows written directly, and a run of the file
// into a temporary folder read back as bytes and lines.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fiscal/sintegra/Sintegra.h"
#include "platform/os/Codec.h"
#include "tests/fiscal/books/LivrosTest.h"

namespace sintegra_teste {

using livros_teste::D;
using livros_teste::U;

// Padding for fixed-width fields: B(3) gives three blanks, Z(3) gives "000".
inline QString B(int n) { return QString(n, QLatin1Char(' ')); }
inline QString Z(int n) { return QString(n, QLatin1Char('0')); }

class SintegraTest : public livros_teste::LivroFiscal {
 protected:
  void SetUp() override {
    // The base must run first: the statements below include UPDATEs, which change nothing if their
    // rows do not exist yet.
    LivroFiscal::SetUp();
    Insere(QStringLiteral("TSIEND"), {{"CODEND", 1}, {"NOMEEND", "PAULISTA"}, {"TIPO", "AV"}});
    Insere(QStringLiteral("TSIBAI"), {{"CODBAI", 1}, {"NOMEBAI", "CENTRO"}});
    // The registration is stored with dots on purpose; ieEmp below holds the same digits without
    // them. The street and district codes refer to the two rows just inserted.
    Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '12345678000195', INSCESTAD = '110.042.490.114', "
                        "RAZAOSOCIAL = 'EMPRESA TESTE LTDA', FAX = '1133334444', CODEND = 1, NUMEND = 's/n', "
                        "COMPLEMENTO = 'SALA 5', CODBAI = 1, CEP = '01310100', TELEFONE = '001132224444' "
                        "WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFPAR SET CGC_CPF = '11222333000181', IDENTINSCESTAD = '123456789012', "
                        "TIPPESSOA = 'J', CLASSIFICMS = 'R' WHERE CODPARC = 10"));
    Exec(QStringLiteral("UPDATE TGFPAR SET CGC_CPF = '98765432000110', IDENTINSCESTAD = '81.234.567', "
                        "TIPPESSOA = 'J', CLASSIFICMS = 'R' WHERE CODPARC = 20"));
    o.Empresa = 1;
    // The default dates of the book rows (5 and 10 March) and of the GNRE payment (15 March) fall
    // inside this period.
    o.Inicio = Data(2010, 3, 1);
    o.Fim = Data(2010, 3, 31);
    o.Responsavel = QStringLiteral("FULANO");
    o.Pasta = pasta.path();
    o.Arquivo = QStringLiteral("sint.txt");
  }

  // A book row of company 1 in March 2010 (exit to partner 20 unless given).
  void Livro(qint64 nuNota, int seq, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUNOTA", nuNota},        {"SEQUENCIA", seq},      {"ORIGEM", "E"},
                  {"CODEMP", 1},             {"CODEMPORIG", 1},       {"NUMNOTA", 1234},
                  {"SERIENOTA", "1"},        {"DTDOC", DtHr(2010, 3, 5)}, {"DHMOV", DtHr(2010, 3, 5)},
                  {"DTFILT", DtHr(2010, 3, 5)}, {"ENTSAI", "S"},      {"EMPPARC", "P"},
                  {"CODPARC", 20},           {"UFORIGEM", "SP"},      {"UFDESTINO", "RJ"},
                  {"CODCFO", 6102},          {"CODMODDOC", 55},       {"CODTRIB", 0},
                  {"BASEICMS", 1000},        {"ALIQICMS", 12},        {"VLRICMS", 120},
                  {"ISENTASICMS", 0},        {"OUTRASICMS", 0},       {"BASERETENCAO", 0},
                  {"ICMSRETENCAO", 0},       {"BASEIPI", 1000},       {"VLRIPI", 50},
                  {"ISENTASIPI", 0},         {"OUTRASIPI", 0},        {"VLRCTB", 1000}};
    // Inserting a map replaces the values of keys already present, so extra overrides any default
    // above, and a new key adds a column. When overriding amounts keep them coherent: the default
    // is 1000 at 12% = 120.
    c.insert(extra);
    Insere(QStringLiteral("TGFLIV"), c);
  }
  // An entry from partner 10 (SP) with ST, two rates of one note and CFOP.
  void EntradaST(qint64 nuNota = 102) {
    const QVariantMap e{{"NUMNOTA", 555},        {"DTDOC", DtHr(2010, 3, 10)}, {"DHMOV", DtHr(2010, 3, 10)},
                        {"DTFILT", DtHr(2010, 3, 10)}, {"ENTSAI", "E"},       {"CODPARC", 10},
                        {"UFDESTINO", "SP"},     {"CODCFO", 1403},      {"VLRIPI", 0},
                        {"BASEIPI", 0}};
    // Both rows share the note's header and differ only in amounts: 200 at 12% = 24 and 100 at 18%
    // = 18. Together the note has value 300, ICMS 42, retention base 150 and retained ICMS 27.
    QVariantMap a = e, b = e;
    a.insert({{"VLRCTB", 200}, {"BASEICMS", 200}, {"ALIQICMS", 12}, {"VLRICMS", 24}, {"BASERETENCAO", 100},
              {"ICMSRETENCAO", 18}});
    b.insert({{"VLRCTB", 100}, {"BASEICMS", 100}, {"ALIQICMS", 18}, {"VLRICMS", 18}, {"BASERETENCAO", 50},
              {"ICMSRETENCAO", 9}});
    Livro(nuNota, 1, a);
    Livro(nuNota, 2, b);
  }
  // A GNRE payment of company 1 to partner `parc` (title type 7).
  void TituloGNRE(qint64 nuFin, int parc, const QString& historico, double valor) {
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 7 WHERE CHAVE = 'TIPTITGNREST' AND CODUSU = 0"));
    // The account is inserted once only, so a test can call this several times.
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TSICTA WHERE CODCTABCOINT = 3")).toInt() == 0)
      Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 3}, {"CODEMP", 1}, {"CODBCO", 1}, {"CODAGE", "1234-5"}});
    // nuFin numbers both the bank movement and the title, and NUBCO links them, so each call needs
    // its own number.
    Insere(QStringLiteral("TGFMBC"), {{"NUBCO", nuFin}, {"CODCTABCOINT", 3}, {"DTLANC", DtHr(2010, 3, 15)},
                                       {"RECDESP", -1}, {"VLRLANC", valor}});
    // The title is negotiated in February but paid in March, so only its due and payment dates lie
    // in the period. It is paid in full.
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin},
                                       {"CODEMP", 1},
                                       {"RECDESP", -1},
                                       {"PROVISAO", "N"},
                                       {"CODPARC", parc},
                                       {"CODTIPTIT", 7},
                                       {"DTNEG", Dt(2010, 2, 28)},
                                       {"DTVENC", Dt(2010, 3, 20)},
                                       {"DHMOV", DtHr(2010, 2, 28)},
                                       {"VLRDESDOB", valor},
                                       {"VLRBAIXA", valor},
                                       {"DHBAIXA", DtHr(2010, 3, 15)},
                                       {"HISTORICO", historico},
                                       {"NUBCO", nuFin}});
  }

  // Writes the file; its lines (without CR LF).
  QStringList Gera(sintegra::TProgressoSintegra* p = nullptr) {
    sintegra::TGeradorSintegra g(*dm, o, p);
    caminho = g.Gera();
    // Counts and warnings are read after the run and kept in members, since g ends with this call.
    contagens = g.Contagens();
    avisos = g.Avisos();
    return os::ReadTextLines(caminho);
  }
  // The lines of one register type.
  QStringList Tipo(const QStringList& linhas, const char* tipo) {
    // Matches by prefix and keeps file order: "5" would also take lines starting with "50" or
    // "54".
    QStringList r;
    for (const QString& l : linhas)
      if (l.startsWith(QLatin1String(tipo))) r.append(l);
    return r;
  }
  // The files left in the folder.
  QStringList Arquivos() { return QDir(pasta.path()).entryList(QDir::Files, QDir::Name); }

  // The folder and whatever was written to it are deleted when the fixture is destroyed.
  QTemporaryDir pasta;
  sintegra::TOpcoesSintegra o;
  QString caminho;
  std::map<QString, int> contagens;
  QStringList avisos;

  // Hand-worked fields of the fixture's parties.
  const QString cnpjEmp = QStringLiteral("12345678000195");
  // Registrations are left-aligned and padded with blanks to 14 characters: 12 digits plus 2
  // blanks here.
  const QString ieEmp = QStringLiteral("110042490114  ");
  // CNPJ and registration joined, 28 characters: 14 digits, then 8 digits plus 6 blanks.
  const QString par20 = QStringLiteral("98765432000110") + QStringLiteral("81234567      ");
  const QString par10 = QStringLiteral("11222333000181") + QStringLiteral("123456789012  ");
};

}  // namespace sintegra_teste
