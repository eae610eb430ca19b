/*
 * Runs a load weighing stored as a TGFPEC header and TGFPEI rows, where a row pairs a tare with a
 * gross reading. The rules without the database come first; TPesagemCarga loads the rows, applies
 * those rules and writes the results. VerificaAntesDePesar holds the checks before a reading,
 * DefineLeitura's result feeds GravaLeitura, and the status GravaLeitura returns must go to
 * AposLeitura, because it tells loading from unloading. Changes to the rows lock the header first,
 * and AtualizaStatus then derives the header status from them. TGFPED holds the conferences and
 * TSILIB the release requests.
 */
#include "logistics/weighing/pesagemCarga.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IFrmSolicitLibLimite.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/os/Regional.h"

namespace pescarga {

namespace pesagemCarga_cpp {

using conv::Int;
using conv::Txt;

const QString kFinalizada = QStringLiteral("Esta pesagem já foi finalizada e não pode ser modificada.");

// Null becomes an empty string and padding is cut, so callers can compare letters without a null
// test. The case is kept: a flag stored as "s" does not equal the "S" tested further on.
QString Letra(const QVariant& v) { return conv::Nulo(v) ? QString() : v.toString().trimmed(); }
// Takes the first character in upper case, so " entrada" gives 'E'; null or blank gives the
// caller's default.
QChar PrimeiraLetra(const QVariant& v, QChar padrao) {
  const QString t = Letra(v);
  return t.isEmpty() ? padrao : t.at(0).toUpper();
}
Decimal Peso(const QVariant& v) { return conv::Quantia4(v); }

// The TIPMOV IN list with one bound parameter per letter.
QString ListaTipos(const QStringList& tipos, conv::Binds& binds) {
  // Example: {"P", "V"} gives "AND TIPMOV IN (:TM0, :TM1)" and appends TM0 = P and TM1 = V to the
  // binds. The caller must pass the same binds on with the statement, and must not use names TM0,
  // TM1 and so on for other values.
  QStringList marcas;
  for (int i = 0; i < tipos.size(); ++i) {
    const QString m = QStringLiteral("TM%1").arg(i);
    marcas << QLatin1Char(':') + m;
    binds.append({m, Txt(tipos.at(i))});
  }
  // An empty IN list is not valid SQL, so no types becomes a condition that matches no row.
  // TiposMovimento returns such a list when there is no company.
  if (marcas.isEmpty()) return QStringLiteral("AND 1 = 0");
  return QStringLiteral("AND TIPMOV IN (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The release of a row: its first TSILIB row in the order the request
// dialog reads it.
const QString kLiberacaoDaLinha = QStringLiteral(
    "SELECT DHLIB, REPROVADO FROM TSILIB WHERE NUCHAVE = :N AND TABELA = 'TGFPEI' AND EVENTO = 47 AND SEQUENCIA = :S"
    " ORDER BY REPROVADO DESC, ORDEM DESC, VLRLIBERADO, SEQCASCATA DESC, VLRATUAL");

}  // namespace pesagemCarga_cpp

using namespace pesagemCarga_cpp;

// ---- rules without the database ----------------------------------------------------

Liberacao EstadoLiberacao(bool temLiberacao, bool dhLibPreenchido, const QString& reprovado) {
  // The order of the tests matters: a row marked 'S' in REPROVADO is rejected even when DHLIB is
  // filled, so the date decides between approved and pending for the others.
  if (!temLiberacao) return Liberacao::Nenhuma;
  if (reprovado.trimmed() == QLatin1String("S")) return Liberacao::Reprovada;
  return dhLibPreenchido ? Liberacao::Aprovada : Liberacao::Pendente;
}

// The result is either a count of finished weighings or a phase code that ends the loop early: 3
// when a row has a tare and no gross, 4 when it has a gross and no tare. Example: row 1 with 12000
// and 30000 raises the count to 1, then row 2 with a gross alone returns 4, not 1. StatusDaFase
// reads the same numbers.
int ContaPesagens(const QList<Linha>& linhas) {
  int conta = 0;
  for (const Linha& l : linhas) {
    // A row with a release is judged by the release alone: approved counts one, pending and
    // rejected count nothing, and its weights are not looked at. Without the continue, a complete
    // row awaiting its release would count as finished.
    if (l.liberacao != Liberacao::Nenhuma) {
      if (l.liberacao == Liberacao::Aprovada) ++conta;
      continue;
    }
    // A row with neither weight falls through the three tests and changes nothing.
    const bool tara = l.taraNaoZero(), bruto = l.brutoNaoZero();
    if (tara && bruto) ++conta;
    else if (tara) return 3;
    else if (bruto) return 4;
  }
  return conta;
}

// A pending release on the current row wins over the phase. An empty result means that the stored
// status stays as it is; AtualizaStatus then writes nothing.
std::optional<QChar> StatusDaFase(QChar tipo, int fase, bool atualPendente, int linhasCompletas) {
  if (atualPendente) return QChar(u'A');
  switch (fase) {
    case 0: return QChar(u'S');
    case 1:
      // One finished weighing ends types 'E' and 'S', while type 'A' goes on to 'E' and ends at
      // phase 2. linhasCompletas also counts rejected rows, which the phase leaves out: a rejected
      // row followed by a complete one gives phase 1 with 2 complete rows, and type 'A' then keeps
      // its status.
      if (tipo == u'E' || tipo == u'S') return QChar(u'F');
      if (linhasCompletas == 1) return QChar(u'E');
      return std::nullopt;
    case 2: return QChar(u'F');
    // A tare alone means the truck came empty and is loading ('C'); a gross alone in the next case
    // means it came full and is unloading ('D'). VerificaDesvio relies on this pair to choose the
    // weight to compare with.
    case 3: return QChar(u'C');
    case 4: return QChar(u'D');
    default: return std::nullopt;
  }
}

// Chooses which TIPMOV letters count for a link. "A" stands for both P and V, blank for V, and
// other text for its first letter, so "P" gives P. Without a company the list is empty, which
// ListaTipos turns into a condition that finds nothing.
QStringList TiposMovimento(const QString& pedidoNota, bool temEmpresa) {
  if (!temEmpresa) return {};
  const QString p = pedidoNota.trimmed();
  if (p.isEmpty()) return {QStringLiteral("V")};
  if (p == QLatin1String("A")) return {QStringLiteral("P"), QStringLiteral("V")};
  return {p.left(1)};
}

// Until both weights are there the row is 'P', whatever its release says. A complete row without a
// release is as finished as an approved one, so both give 'L', the letter TicketHabilitado asks
// for.
QChar LiberacaoDaLinha(const Linha& l) {
  if (!l.taraNaoZero() || !l.brutoNaoZero()) return u'P';
  switch (l.liberacao) {
    case Liberacao::Nenhuma:
    case Liberacao::Aprovada: return u'L';
    case Liberacao::Pendente: return u'A';
    case Liberacao::Reprovada: return u'R';
  }
  return u' ';
}

// 'P' from LiberacaoDaLinha has no case of its own and takes the default text, as does the blank.
QString TextoLiberacao(QChar liberacao) {
  switch (liberacao.unicode()) {
    case u'L': return QStringLiteral("Pesagem Concluida");
    case u'A': return QStringLiteral("Aguardando liberação");
    case u'R': return QStringLiteral("Liberação reprovada");
    default: return QStringLiteral("Processo de pesagem");
  }
}

// 'S', the status of a new header, is shown through the default, so an unknown letter reads the
// same as a weighing not yet started.
QString TextoStatus(QChar status) {
  switch (status.unicode()) {
    case u'C': return QStringLiteral("Carregamento");
    case u'D': return QStringLiteral("Descarregamento");
    case u'E': return QStringLiteral("Entrega");
    case u'A': return QStringLiteral("Aguardando liberação");
    case u'F': return QStringLiteral("Finalizada");
    case u'L': return QStringLiteral("Liberado");
    case u'T': return QStringLiteral("Tara");
    default: return QStringLiteral("Sem pesagem");
  }
}

// The comparison is exact, with case and accents, so the texts in this table must match the ones
// the caller passes letter by letter.
QChar StatusDoTexto(const QString& texto) {
  static const QList<QPair<QString, QChar>> textos{{QStringLiteral("Finalizada"), u'F'},
                                                   {QStringLiteral("Carregamento"), u'C'},
                                                   {QStringLiteral("Entrega"), u'E'},
                                                   {QStringLiteral("Descarregamento"), u'D'},
                                                   {QStringLiteral("Aguardando liberação"), u'A'},
                                                   {QStringLiteral("Liberada"), u'L'},
                                                   {QStringLiteral("Tara"), u'T'}};
  for (const auto& [t, l] : textos)
    if (t == texto) return l;
  // Text outside the table, "Sem pesagem" among it, gives 'S'.
  return u'S';
}

// The weights, the header status and the row's release must agree before a ticket is allowed. Here
// imprimeTicket blocks only with "N", so a blank setting still allows it; AposLeitura asks for an
// explicit "S" on top.
bool TicketHabilitado(Decimal tara, Decimal bruto, QChar status, QChar liberacao, const QString& imprimeTicket) {
  return !tara.Zero() && !bruto.Zero() && (status == u'D' || status == u'E' || status == u'F') && liberacao == u'L' &&
         imprimeTicket.trimmed() != QLatin1String("N");
}

// Tells which reading a partial deletion takes back: true for the gross, false for the tare. The
// later of the two goes, and equal times choose the gross. With one date the dated reading goes;
// with none the answer is the gross.
bool ParcialLimpaBruto(const QDateTime& dhBruto, const QDateTime& dhTara) {
  if (!dhBruto.isValid()) return !dhTara.isValid();
  if (!dhTara.isValid()) return true;
  return dhBruto >= dhTara;
}

// Chooses the next reading: whether it is a tare, whether it opens a new row, and whether there is
// one to save. Type 'S' weighs tare then gross, type 'E' gross then tare. After a rejection the
// choice is reversed, because GravaLeitura copies the other reading from the rejected row: for 'S'
// the gross is weighed again on a new row and the old tare comes along.
Decisao DefineLeitura(QChar tipo, const EstadoLeituras& e) {
  const bool r = e.rejeitado;
  if (tipo == u'S') {
    if (e.semLeitura) return {r ? false : true, true, true};
    return {r ? true : false, false, true};
  }
  if (tipo == u'E') {
    if (e.semLeitura) return {r ? true : false, true, true};
    return {r ? false : true, false, true};
  }
  // "Ambas": the first state that matches.
  if (e.semLeitura) return {!r, true, true};
  // Type 'A' runs through up to two rows: tare, then gross on row 1, then gross, then tare on row
  // 2. A lone tare asks for the gross of the same row, a lone complete row opens a second one with
  // its gross, and a last row with a gross alone asks for its tare.
  if (e.soTara) return {r, false, true};
  if (e.completa) return {r, true, true};
  if (e.ultimoSoBruto) return {!r, false, true};
  // Nothing is left to weigh, for example when two rows are both complete and none is rejected.
  // GravaLeitura refuses a decision like this one.
  return {false, false, false};
}

// Reduces the rows to the flags DefineLeitura tests. Rejected rows are taken out of view and leave
// a mark in rejeitado instead.
EstadoLeituras Estado(QChar tipo, const QList<Linha>& linhas) {
  EstadoLeituras e;
  QList<Linha> vistas;
  for (const Linha& l : linhas) {
    if (l.liberacao == Liberacao::Reprovada) e.rejeitado = true;
    else vistas.append(l);
  }
  // The list must not be empty before first() and last() below, so a blank row stands in. A
  // rejection adds another blank one at the end: a single rejected row thus gives two blanks, and
  // type 'A' sees a last row without readings and opens a new one.
  if (vistas.isEmpty()) vistas.append(Linha{});
  if (e.rejeitado) vistas.append(Linha{});
  // Types 'S' and 'E' are judged by their first remaining row, type 'A' by its last, since it can
  // have a second row in progress.
  const Linha& julgada = (tipo == u'S' || tipo == u'E') ? vistas.first() : vistas.last();
  // Weights are compared as whole numbers here.
  auto zero = [](Decimal d) { return d.Arredonda(0).Zero(); };
  // A weight of 0.4 rounds to 0 and counts as no reading in this test, while the flags below look
  // at the exact weight.
  e.semLeitura = zero(julgada.tara) && zero(julgada.bruto);
  // The size of the list separates the first row's flags from the second's: soTara and completa
  // describe a lone row, ultimoSoBruto the last of several. DefineLeitura needs them apart because
  // a complete lone row calls for another reading and a complete second row does not.
  if (vistas.size() == 1) {
    const Linha& u = vistas.first();
    e.soTara = !u.tara.Zero() && u.bruto.Zero();
    e.completa = !u.tara.Zero() && !u.bruto.Zero();
  } else {
    const Linha& u = vistas.last();
    e.ultimoSoBruto = u.tara.Zero() && !u.bruto.Zero();
  }
  return e;
}

// Marks two moments of a weighing with several rows: 'T' when row 1 has both readings and 'Q' when
// row 2 has its gross alone. It tests null and not zero, so a stored 0 counts as a reading here.
// Diferenca uses the letter to choose its formula.
QChar Estagio(int sequencia, bool brutoNulo, bool taraNula) {
  if (sequencia == 1 && !brutoNulo && !taraNula) return u'T';
  if (sequencia == 2 && !brutoNulo && taraNula) return u'Q';
  return u' ';
}

// Without both weights there is no difference to show, so the result is empty rather than 0. With
// a blank stage the net weight is compared: gross 30000, tare 12000 and expected 17900 give 100.
// Stage 'T' compares the gross alone and 'Q' the tare alone. A negative result means less than
// expected.
std::optional<Decimal> Diferenca(QChar estagio, Decimal bruto, Decimal tara, Decimal previsto) {
  if (bruto.Zero() || tara.Zero()) return std::nullopt;
  if (estagio == u'T') return bruto - previsto;
  if (estagio == u'Q') return tara - previsto;
  return (bruto - tara) - previsto;
}

// Compares the net weight with the notes' weight. Example: gross 30000, tare 12000, notes 17500
// and 2 percent give a net of 18000 and a tolerance of 350; the difference of 500 is above it, so
// excede is true. The tolerance is taken from the notes' weight, not from the scale's.
Desvio CalculaDesvio(Decimal bruto, Decimal tara, Decimal notas, Decimal percentual) {
  Desvio d;
  d.liquido = (bruto - tara).Arredonda(2);
  d.notas = notas.Arredonda(4);
  d.tolerancia = notas.Percentual(percentual).Arredonda(2);
  // The absolute value makes too much and too little count alike. A difference equal to the
  // tolerance still passes. Notes weighing 0 give a tolerance of 0, so a net weight other than 0
  // exceeds it.
  d.excede = (d.liquido - d.notas).Abs().Arredonda(4) > d.tolerancia;
  return d;
}

// Builds the text shown to the user or stored with the release request. Weights are formatted with
// two decimals, so a difference in the third or fourth decimal place does not appear in it.
QString MensagemDesvio(qint64 nuPesagem, Decimal liquido, Decimal notas, Decimal percentual) {
  const QString fim = QStringLiteral("\r\n");
  auto n = [](Decimal v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v.Valor()); };
  return QStringLiteral("Diferença de pesagem a ") +
         (liquido > notas ? QStringLiteral("maior") : QStringLiteral("menor")) + QStringLiteral(" na pesagem Nro ") +
         QString::number(nuPesagem) + fim + QStringLiteral("Peso de balança ") + n(liquido) + fim +
         QStringLiteral("Peso das Notas ") + n(notas) + fim + QStringLiteral("% de desvio máximo ") + n(percentual) +
         fim;
}

// Converts a quantity in an alternative unit to the product's own unit. "D" multiplies by the
// factor and other values divide: 5 with factor 12 gives 60 under "D", while 24 with factor 12
// gives 2 otherwise. Without an alternative unit, or with a zero divisor, the quantity comes back
// unchanged.
Decimal ConverteQuantidade(Decimal quantidade, const std::optional<TUnidadeAlternativa>& alternativa) {
  if (!alternativa) return quantidade;
  const Decimal q = Decimal::De(alternativa->Quantidade);
  if (alternativa->DivideMultiplica.trimmed() == QLatin1String("D")) return quantidade.Vezes(q);
  if (q.Zero()) return quantidade;
  return quantidade.Dividido(q);
}

// MAX over no rows is null, so it is turned into 0 and the first conference of a weighing gets 1.
// The null function depends on the database: NVL for Oracle, ISNULL for SQL Server, COALESCE for
// the rest.
QString SqlProximoSeq(Dialeto d) {
  const QString nulo = d == Dialeto::Oracle      ? QStringLiteral("NVL(")
                       : d == Dialeto::SQLServer ? QStringLiteral("ISNULL(")
                                                 : QStringLiteral("COALESCE(");
  return QStringLiteral("SELECT ") + nulo +
         QStringLiteral("MAX(SEQ), 0) + 1 AS SEQ FROM TGFPED WHERE NUPESAGEM = :NUPESAGEM");
}

// Reads the second reading of row 1, which is the tare for type 'E' and the gross for the others.
// The value is a weight in spite of its alias: VinculoCongelado takes anything but 0 as a link
// that can no longer change.
QString SqlHabilitarOC(Dialeto d, QChar tipoPesagem) {
  const QString nulo = d == Dialeto::Oracle      ? QStringLiteral("NVL(")
                       : d == Dialeto::SQLServer ? QStringLiteral("ISNULL(")
                                                 : QStringLiteral("COALESCE(");
  const QString coluna = tipoPesagem == u'E' ? QStringLiteral("TARA") : QStringLiteral("BRUTO");
  return QStringLiteral("SELECT ") + nulo + coluna +
         QStringLiteral(", 0) AS PODEEDITAR FROM TGFPEI WHERE NUPESAGEM = :NUPESAGEM AND SEQUENCIA = 1");
}

// ---- the weighing on the database ----------------------------------------------------

TPesagemCarga::TPesagemCarga(TDmTSI& dm) : dm_(dm) {}

// Loads the weighing type with its settings. An unknown code returns with achado not set to true,
// so callers that must have a type, such as ValidaConferencias, test that field.
TipoPesagem TPesagemCarga::Tipo(int codTipoPesagem) {
  const QVariantMap r = conv::Linha(dm_.dba, QStringLiteral("SELECT * FROM TGFTPE WHERE CODTIPOPESAGEM = :C"),
                                    {{QStringLiteral("C"), Int(codTipoPesagem)}});
  TipoPesagem t;
  if (r.isEmpty()) return t;
  t.achado = true;
  t.codigo = codTipoPesagem;
  t.descricao = Letra(r.value(QStringLiteral("DESCRTIPOPESAGEM")));
  const QChar tipo = PrimeiraLetra(r.value(QStringLiteral("TIPOPESAGEM")), u'A');
  // Letters outside the known set fall back, the type to 'A' and the link to 'N'. The rest of the
  // class can therefore treat 'O' as load order, 'N' as note and 'S' as no link checks, without a
  // further case.
  t.tipo = (tipo == u'E' || tipo == u'S') ? tipo : QChar(u'A');
  const QChar vinc = PrimeiraLetra(r.value(QStringLiteral("TIPOVINC")), u'N');
  t.vinculo = (vinc == u'S' || vinc == u'O') ? vinc : QChar(u'N');
  t.pedidoNota = Letra(r.value(QStringLiteral("PEDIDONOTA")));
  t.solicitaLib = Letra(r.value(QStringLiteral("SOLICITALIB")));
  t.atualizaNota = Letra(r.value(QStringLiteral("ATUALIZANOTA")));
  t.imprimeTicket = Letra(r.value(QStringLiteral("IMPRIMETICKET")));
  t.confereEntrada = Letra(r.value(QStringLiteral("CONFEREENTRADA")));
  t.confereSaida = Letra(r.value(QStringLiteral("CONFERESAIDA")));
  t.permiteDevol = Letra(r.value(QStringLiteral("PERMITEDEVOL")));
  t.percEntrada = Peso(r.value(QStringLiteral("PERCDIVENTRADA")));
  t.percSaida = Peso(r.value(QStringLiteral("PERCDIVSAIDA")));
  return t;
}

// A missing weighing gives a default header and no error; DefineLeitura recognises it by nuPesagem
// being 0. A null status is read as 'S'.
Cabecalho TPesagemCarga::LeCabecalho(qint64 nuPesagem) {
  const QVariantMap r = conv::Linha(
      dm_.dba,
      QStringLiteral("SELECT NUPESAGEM, CODVEICULO, CODMOTORISTA, CODEMP, CODTIPOPESAGEM, ORDEMCARGA, NUNOTA, STATUS"
                     " FROM TGFPEC WHERE NUPESAGEM = :N"),
      {{QStringLiteral("N"), Int(nuPesagem)}});
  Cabecalho c;
  if (r.isEmpty()) return c;
  c.nuPesagem = nuPesagem;
  c.codVeiculo = static_cast<int>(conv::Inteiro(r, "CODVEICULO"));
  c.codMotorista = static_cast<int>(conv::Inteiro(r, "CODMOTORISTA"));
  c.codEmp = static_cast<int>(conv::Inteiro(r, "CODEMP"));
  c.codTipoPesagem = static_cast<int>(conv::Inteiro(r, "CODTIPOPESAGEM"));
  c.ordemCarga = conv::Inteiro(r, "ORDEMCARGA");
  c.nuNota = conv::Inteiro(r, "NUNOTA");
  c.status = PrimeiraLetra(r.value(QStringLiteral("STATUS")), u'S');
  return c;
}

// The order by SEQUENCIA is part of the contract: callers take last() as the current row. The
// release state is looked up with one more query per row, so a caller that needs the rows more
// than once should keep the list.
QList<Linha> TPesagemCarga::Linhas(qint64 nuPesagem) {
  const QList<QVariantMap> rs = conv::Linhas(
      dm_.dba,
      QStringLiteral(
          "SELECT SEQUENCIA, TARA, BRUTO, DHTARA, DHBRUTO, CODUSUTARA, CODUSUBRUTO, BALANCATARA, BALANCABRUTO"
          " FROM TGFPEI WHERE NUPESAGEM = :N ORDER BY SEQUENCIA"),
      {{QStringLiteral("N"), Int(nuPesagem)}});
  QList<Linha> linhas;
  for (const QVariantMap& r : rs) {
    Linha l;
    l.sequencia = static_cast<int>(conv::Inteiro(r, "SEQUENCIA"));
    // Null is kept apart from zero because the rules differ: AtualizaStatus and Estagio ask
    // whether a reading exists, ContaPesagens and LiberacaoDaLinha whether it is other than zero.
    l.taraNula = conv::Nulo(r.value(QStringLiteral("TARA")));
    l.brutoNula = conv::Nulo(r.value(QStringLiteral("BRUTO")));
    l.tara = Peso(r.value(QStringLiteral("TARA")));
    l.bruto = Peso(r.value(QStringLiteral("BRUTO")));
    l.dhTara = r.value(QStringLiteral("DHTARA")).toDateTime();
    l.dhBruto = r.value(QStringLiteral("DHBRUTO")).toDateTime();
    l.codUsuTara = static_cast<int>(conv::Inteiro(r, "CODUSUTARA"));
    l.codUsuBruto = static_cast<int>(conv::Inteiro(r, "CODUSUBRUTO"));
    l.balancaTara = static_cast<int>(conv::Inteiro(r, "BALANCATARA"));
    l.balancaBruto = static_cast<int>(conv::Inteiro(r, "BALANCABRUTO"));
    const QVariantMap lib = conv::Linha(
        dm_.dba, kLiberacaoDaLinha, {{QStringLiteral("N"), Int(nuPesagem)}, {QStringLiteral("S"), Int(l.sequencia)}});
    l.liberacao = EstadoLiberacao(!lib.isEmpty(), !conv::Nulo(lib.value(QStringLiteral("DHLIB"))),
                                  Letra(lib.value(QStringLiteral("REPROVADO"))));
    linhas.append(l);
  }
  return linhas;
}

int TPesagemCarga::ContaPesagens(qint64 nuPesagem) { return pescarga::ContaPesagens(Linhas(nuPesagem)); }

// Locks the header row until the surrounding transaction ends, so two stations cannot change the
// same weighing at once. Call it inside a transaction and before reading what the change depends
// on. It also stops with an error when the weighing does not exist.
void TPesagemCarga::TravaCabecalho(qint64 nuPesagem) {
  const QList<QVariantMap> r = conv::Linhas(
      dm_.dba, QStringLiteral("SELECT NUPESAGEM FROM TGFPEC WHERE NUPESAGEM = :N") + dm_.dba.GetDialect().RowLockSql(),
      {{QStringLiteral("N"), Int(nuPesagem)}});
  if (r.isEmpty()) throw Exception(QStringLiteral("Pesagem %1 não encontrada.").arg(nuPesagem));
}

// Reads the status afresh. Methods that change the weighing call it after TravaCabecalho, since a
// status read before the lock may have been changed by another user.
QChar TPesagemCarga::StatusAtual(qint64 nuPesagem) {
  return PrimeiraLetra(dm_.dba.SelectValue(QStringLiteral("SELECT STATUS FROM TGFPEC WHERE NUPESAGEM = :N"),
                                           {{QStringLiteral("N"), Int(nuPesagem)}}),
                       u'S');
}

// Derives the status from the rows and writes it only when it differs; the result is the status
// now in force. ExcluiUltima, ExclusaoParcial and SolicitaLiberacaoDesvio call it with their own
// transaction still open, so its transaction must keep working when nested.
QChar TPesagemCarga::AtualizaStatus(qint64 nuPesagem) {
  db::Transaction t(dm_.dba);
  TravaCabecalho(nuPesagem);
  const Cabecalho c = LeCabecalho(nuPesagem);
  const TipoPesagem tipo = Tipo(c.codTipoPesagem);
  const QList<Linha> linhas = Linhas(nuPesagem);
  // Only the last row's release can hold the header at 'A'.
  const bool pendente = !linhas.isEmpty() && linhas.last().liberacao == Liberacao::Pendente;
  int completas = 0;
  // Null decides here, not zero, so a row with a stored 0 still counts as complete in this number.
  for (const Linha& l : linhas)
    if (!l.taraNula && !l.brutoNula) ++completas;
  const std::optional<QChar> novo = StatusDaFase(tipo.tipo, pescarga::ContaPesagens(linhas), pendente, completas);
  QChar status = c.status;
  if (novo && *novo != c.status) {
    GravaStatus(nuPesagem, *novo);
    status = *novo;
  }
  t.Commit();
  return status;
}

void TPesagemCarga::GravaStatus(qint64 nuPesagem, QChar status) {
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFPEC SET STATUS = :S WHERE NUPESAGEM = :N"),
                  {{QStringLiteral("S"), Txt(QString(status))}, {QStringLiteral("N"), Int(nuPesagem)}});
}

// A vehicle may be in one unfinished weighing at a time. Code 0 means no vehicle and is not
// checked, a null status counts as unfinished, and the weighing being edited is left out of the
// search so that it does not block itself.
void TPesagemCarga::VerificaVeiculoEmUso(int codVeiculo, qint64 nuPesagem) {
  if (codVeiculo == 0) return;
  const QVariant outra = dm_.dba.SelectValue(
      QStringLiteral("SELECT NUPESAGEM FROM TGFPEC WHERE CODVEICULO = :V AND COALESCE(STATUS, 'S') <> 'F'"
                     " AND NUPESAGEM <> :N ORDER BY NUPESAGEM"),
      {{QStringLiteral("V"), Int(codVeiculo)}, {QStringLiteral("N"), Int(nuPesagem)}});
  if (!conv::Nulo(outra))
    throw Exception(QStringLiteral("Veículo informado já está em uso na pesagem [%1]").arg(outra.toLongLong()));
}

QString TPesagemCarga::TipoDoCabecalho(int codTipoPesagem) {
  const TipoPesagem t = Tipo(codTipoPesagem);
  return t.achado ? QString(t.tipo) : QString();
}

// Creates the header with status 'S' and returns its new number. The nuPesagem and the status the
// caller put in the argument are not used.
qint64 TPesagemCarga::IncluiCabecalho(Cabecalho c) {
  db::Transaction t(dm_.dba);
  if (DentroDaTransacao) DentroDaTransacao();
  // Locking the vehicle's row before the check makes two inclusions for one vehicle wait for each
  // other. Without it both could find the vehicle free and both insert.
  if (c.codVeiculo != 0)
    conv::Linhas(
        dm_.dba,
        QStringLiteral("SELECT CODVEICULO FROM TGFVEI WHERE CODVEICULO = :V") + dm_.dba.GetDialect().RowLockSql(),
        {{QStringLiteral("V"), Int(c.codVeiculo)}});
  VerificaVeiculoEmUso(c.codVeiculo, 0);
  c.nuPesagem = dm_.PegaCodigo(QStringLiteral("TGFPEC"), QStringLiteral("NUPESAGEM"), 1, 0);
  dm_.dba.ExecSQL(
      QStringLiteral(
          "INSERT INTO TGFPEC (NUPESAGEM, CODVEICULO, CODMOTORISTA, CODEMP, CODTIPOPESAGEM, TIPOPESAGEM, ORDEMCARGA,"
          " NUNOTA, STATUS, CODUSU, DHALTER) VALUES (:N, :V, :M, :E, :T, :TP, :O, :NU, 'S', :U, :DH)"),
      {{QStringLiteral("N"), Int(c.nuPesagem)},
       {QStringLiteral("TP"), Txt(TipoDoCabecalho(c.codTipoPesagem))},
       {QStringLiteral("V"), Int(c.codVeiculo)},
       {QStringLiteral("M"), Int(c.codMotorista)},
       {QStringLiteral("E"), Int(c.codEmp)},
       {QStringLiteral("T"), Int(c.codTipoPesagem)},
       {QStringLiteral("O"), Int(c.ordemCarga)},
       {QStringLiteral("NU"), Int(c.nuNota)},
       {QStringLiteral("U"), Int(dm_.CodUsuLogado)},
       {QStringLiteral("DH"), conv::DataHora(dm_.DataHoraServidor())}});
  t.Commit();
  // Runs after the commit in a transaction of its own, so an error here leaves the header saved.
  GeraConferencias(c.nuPesagem);
  return c.nuPesagem;
}

void TPesagemCarga::AlteraCabecalho(const Cabecalho& c) {
  // The old header and its type must be read before the update: together they give the previous
  // link, which is gone from the database afterwards.
  const Cabecalho antes = LeCabecalho(c.nuPesagem);
  const TipoPesagem tipoAntes = Tipo(antes.codTipoPesagem);
  {
    db::Transaction t(dm_.dba);
    // The vehicle is locked first, as in IncluiCabecalho, and the header after it. Keep this
    // order, since taking the two locks the other way round elsewhere could make two sessions wait
    // for each other.
    if (c.codVeiculo != 0)
      conv::Linhas(
          dm_.dba,
          QStringLiteral("SELECT CODVEICULO FROM TGFVEI WHERE CODVEICULO = :V") + dm_.dba.GetDialect().RowLockSql(),
          {{QStringLiteral("V"), Int(c.codVeiculo)}});
    TravaCabecalho(c.nuPesagem);
    if (StatusAtual(c.nuPesagem) == u'F') throw Exception(kFinalizada);
    VerificaVeiculoEmUso(c.codVeiculo, c.nuPesagem);
    dm_.dba.ExecSQL(
        QStringLiteral("UPDATE TGFPEC SET CODVEICULO = :V, CODMOTORISTA = :M, CODEMP = :E, CODTIPOPESAGEM = :T,"
                       " TIPOPESAGEM = :TP, ORDEMCARGA = :O, NUNOTA = :NU, CODUSU = :U, DHALTER = :DH"
                       " WHERE NUPESAGEM = :N"),
        {{QStringLiteral("V"), Int(c.codVeiculo)},
         {QStringLiteral("TP"), Txt(TipoDoCabecalho(c.codTipoPesagem))},
         {QStringLiteral("M"), Int(c.codMotorista)},
         {QStringLiteral("E"), Int(c.codEmp)},
         {QStringLiteral("T"), Int(c.codTipoPesagem)},
         {QStringLiteral("O"), Int(c.ordemCarga)},
         {QStringLiteral("NU"), Int(c.nuNota)},
         {QStringLiteral("U"), Int(dm_.CodUsuLogado)},
         {QStringLiteral("DH"), conv::DataHora(dm_.DataHoraServidor())},
         {QStringLiteral("N"), Int(c.nuPesagem)}});
    t.Commit();
  }
  // With the previous link given, GeraConferencias drops the conferences when the link has
  // changed.
  GeraConferencias(c.nuPesagem, antes.Vinculo(tipoAntes));
}

bool TPesagemCarga::VinculoCongelado(qint64 nuPesagem) {
  const Cabecalho c = LeCabecalho(nuPesagem);
  const TipoPesagem t = Tipo(c.codTipoPesagem);
  const QVariant v =
      dm_.dba.SelectValue(SqlHabilitarOC(Dialeto::Nosso, t.tipo), {{QStringLiteral("NUPESAGEM"), Int(nuPesagem)}});
  return !Peso(v).Zero();
}

// Lists the open load orders of the company that hold at least one note of the movements the type
// accepts. The binds belong to the returned statement and must travel with it, because the number
// of TM parameters depends on the type.
TPesagemCarga::Lista TPesagemCarga::ListaOrdensCarga(int codEmp, const TipoPesagem& t) {
  Lista l;
  l.binds = {{QStringLiteral("CODEMP"), Int(codEmp)}};
  l.sql =
      QStringLiteral(
          "SELECT ORD.ORDEMCARGA, ORD.SITUACAO, ORD.DTINIC, ORD.DTPREVSAIDA, ORD.CODEMP, ORD.TIPCALCFRETE, ORD.ENTSAI,"
          " EMP.RAZAOABREV, VEI.PLACA, PAR.NOMEPARC, REG.NOMEREG FROM TGFORD ORD"
          " LEFT JOIN TSIEMP EMP ON EMP.CODEMP = ORD.CODEMP LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = ORD.CODVEICULO"
          " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = ORD.CODPARCTRANSP LEFT JOIN TSIREG REG ON REG.CODREG = ORD.CODREG"
          " WHERE ORD.SITUACAO = 'A' AND ORD.CODEMP = :CODEMP AND EXISTS (SELECT 1 FROM TGFCAB CAB"
          " WHERE CAB.ORDEMCARGA = ORD.ORDEMCARGA AND CAB.CODEMP = ORD.CODEMP ") +
      ListaTipos(TiposMovimento(t.pedidoNota, codEmp != 0), l.binds)
          .replace(QStringLiteral("TIPMOV"), QStringLiteral("CAB.TIPMOV")) +
      QStringLiteral(") ORDER BY ORD.ORDEMCARGA");
  return l;
}

// Lists the company's notes from the last DIASNOTAPESAGEM days, counted back from the server's
// date: a value of 30 leaves out notes dated more than 30 days ago. The newest numbers come first.
TPesagemCarga::Lista TPesagemCarga::ListaNotas(int codEmp) {
  Lista l;
  const TDateTime desde = dm_.DataServidor() - static_cast<double>(dm_.ParamInteiro(QStringLiteral("DIASNOTAPESAGEM")));
  l.binds = {{QStringLiteral("CODEMP"), Int(codEmp)}, {QStringLiteral("DTREF"), conv::Dia(desde)}};
  l.sql = QStringLiteral(
      "SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.TIPMOV, CAB.STATUSNOTA, CAB.CODTIPOPER, TPO.DESCROPER, "
      "CAB.CODPARC,"
      " PAR.NOMEPARC FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = "
      "CAB.DHTIPOPER"
      " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC WHERE CAB.CODEMP = :CODEMP AND CAB.DTNEG >= :DTREF"
      " AND CAB.TIPMOV IN ('D', 'P', 'V', 'C') ORDER BY CAB.NUNOTA DESC");
  return l;
}

// Looks for the link in the same list that offers the choices, so a closed order, a note of
// another company or one older than the limit is refused. A link of 0 is accepted;
// VerificaAntesDePesar asks for it later.
void TPesagemCarga::ValidaVinculo(const Cabecalho& c) {
  const TipoPesagem t = Tipo(c.codTipoPesagem);
  const qint64 vinculo = c.Vinculo(t);
  if (vinculo == 0) return;
  const Lista l = t.vinculo == u'O' ? ListaOrdensCarga(c.codEmp, t) : ListaNotas(c.codEmp);
  const QString coluna = t.vinculo == u'O' ? QStringLiteral("ORDEMCARGA") : QStringLiteral("NUNOTA");
  for (const QVariantMap& r : conv::Linhas(dm_.dba, l.sql, l.binds))
    if (r.value(coluna).toLongLong() == vinculo) return;
  throw Exception(QStringLiteral("Linha não encontrada!"));
}

void TPesagemCarga::VerificaAntesDePesar(qint64 nuPesagem, bool podeIncluir) {
  if (!podeIncluir) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  const Cabecalho c = LeCabecalho(nuPesagem);
  if (c.status == u'F') throw Exception(kFinalizada);
  const TipoPesagem t = Tipo(c.codTipoPesagem);
  const int fase = ContaPesagens(nuPesagem);
  // Phases 3 and 4 mean that one half of a row is done. The first reading may therefore be taken
  // without a link, but the one that completes the row needs the order or the note.
  if (fase == 3 || fase == 4) {
    if (t.vinculo == u'O' && c.ordemCarga == 0) throw Exception(QStringLiteral("Informe a ordem de carga."));
    if (t.vinculo == u'N' && c.nuNota == 0) throw Exception(QStringLiteral("Informe o nro único da nota."));
  }
  // A pending release holds the weighing; a rejected one is weighed again.
  const QVariant pendente = dm_.dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :N AND TABELA = 'TGFPEI' AND EVENTO = 47"
                     " AND DHLIB IS NULL AND COALESCE(REPROVADO, 'N') <> 'S'"
                     " AND SEQUENCIA IN (SELECT SEQUENCIA FROM TGFPEI WHERE NUPESAGEM = :N)"),
      {{QStringLiteral("N"), Int(nuPesagem)}});
  // The query counts requests whose row still exists, so a request left behind by a deleted row
  // does not hold the weighing.
  if (pendente.toLongLong() > 0) throw Exception(QStringLiteral("Pesagem aguardando liberação."));
  ValidaConferencias(nuPesagem);
  // A row with neither weight has to be used up first, and the lowest such number goes into the
  // message.
  const QVariant aberta = dm_.dba.SelectValue(
      QStringLiteral("SELECT MIN(SEQUENCIA) FROM TGFPEI WHERE NUPESAGEM = :N AND COALESCE(TARA, 0) = 0"
                     " AND COALESCE(BRUTO, 0) = 0"),
      {{QStringLiteral("N"), Int(nuPesagem)}});
  if (!conv::Nulo(aberta))
    throw Exception(QStringLiteral("Primeiro finalize a pesagem de sequência ") + QString::number(aberta.toLongLong()) +
                    QLatin1Char('.'));
}

// Gives the highest row number, or 0 without rows. With comLiberacoes the release requests count
// too, because ExcluiUltima deletes the row and keeps its requests. Example: row 1 exists and row
// 2 was deleted with a request; the result is 2 with requests and 1 without, so a new row gets 3
// and does not inherit the old release.
int TPesagemCarga::MaiorSequencia(qint64 nuPesagem, bool comLiberacoes) {
  const conv::Binds n{{QStringLiteral("N"), Int(nuPesagem)}};
  int maior = static_cast<int>(
      dm_.dba.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) FROM TGFPEI WHERE NUPESAGEM = :N"), n)
          .toLongLong());
  if (comLiberacoes)
    maior = std::max<int>(
        maior,
        static_cast<int>(dm_.dba
                             .SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) FROM TSILIB"
                                                         " WHERE NUCHAVE = :N AND TABELA = 'TGFPEI' AND EVENTO = 47"),
                                          n)
                             .toLongLong()));
  return maior;
}

// Gathers what the next reading needs without writing: header, type, decision, row number, and the
// weights and stage to show. It takes no lock, so GravaLeitura checks the status and works out the
// row number again.
Leitura TPesagemCarga::DefineLeitura(qint64 nuPesagem) {
  Leitura l;
  l.nuPesagem = nuPesagem;
  l.cabecalho = LeCabecalho(nuPesagem);
  if (l.cabecalho.nuPesagem == 0)
    throw Exception(QStringLiteral("Erro obtendo menor sequência: Pesagem não encontrada."));
  l.codEmp = l.cabecalho.codEmp;
  l.tipo = Tipo(l.cabecalho.codTipoPesagem);
  const QList<Linha> linhas = Linhas(nuPesagem);
  l.estado = Estado(l.tipo.tipo, linhas);
  l.decisao = pescarga::DefineLeitura(l.tipo.tipo, l.estado);
  for (const Linha& r : linhas)
    if (r.liberacao == Liberacao::Reprovada) l.rejeitada = r;  // the last of them
  // A new row goes one above rows and requests. Continuing a row uses the highest existing one,
  // with 1 as the lowest possible number.
  l.sequencia = l.decisao.nova ? MaiorSequencia(nuPesagem, true) + 1 : std::max(1, MaiorSequencia(nuPesagem, false));
  // After a rejection the rejected row's weights are shown, since one of them will be carried into
  // the new row; otherwise those of the last row.
  if (l.rejeitada) {
    l.taraMostrada = l.rejeitada->tara;
    l.brutoMostrado = l.rejeitada->bruto;
  } else if (!linhas.isEmpty()) {
    l.taraMostrada = linhas.last().tara;
    l.brutoMostrado = linhas.last().bruto;
  }
  if (!linhas.isEmpty()) {
    const Linha& u = linhas.last();
    l.estagio = Estagio(u.sequencia, u.brutoNula, u.taraNula);
  }
  return l;
}

// Gives the weight the reading is expected to match, or nothing when the link is missing or the
// type has none.
std::optional<Decimal> TPesagemCarga::CalculaPrevisto(const Leitura& l) {
  const Cabecalho& c = l.cabecalho;
  QString sql = QStringLiteral("SELECT SUM(PESOBRUTO) AS PESOBRUTO FROM TGFCAB");
  conv::Binds binds{{QStringLiteral("CODEMP"), Int(l.codEmp)}};
  if (l.tipo.vinculo == u'N' && c.nuNota > 0) {
    sql += QStringLiteral(" WHERE NUNOTA = :NUNOTA");
    binds.append({QStringLiteral("NUNOTA"), Int(c.nuNota)});
  } else if (l.tipo.vinculo == u'O' && c.ordemCarga > 0) {
    // ListaTipos appends its own binds to the list, so the text and the binds must be built
    // together.
    sql += QStringLiteral(" WHERE ORDEMCARGA = :ORDEMCARGA ") +
           ListaTipos(TiposMovimento(l.tipo.pedidoNota, l.codEmp != 0), binds);
    binds.append({QStringLiteral("ORDEMCARGA"), Int(c.ordemCarga)});
  } else {
    return std::nullopt;
  }
  sql += QStringLiteral(" AND CODEMP = :CODEMP");
  const Decimal soma = Peso(dm_.dba.SelectValue(sql, binds));
  // For type 'A' with a gross on row 1, the expected value is the tare of that row and not the
  // notes' sum: the truck weighed empty again should match its first tare.
  if (l.tipo.tipo == u'A') {
    const QVariantMap r1 =
        conv::Linha(dm_.dba, QStringLiteral("SELECT TARA, BRUTO FROM TGFPEI WHERE NUPESAGEM = :N AND SEQUENCIA = 1"),
                    {{QStringLiteral("N"), Int(l.nuPesagem)}});
    if (Peso(r1.value(QStringLiteral("BRUTO"))) > Decimal()) return Peso(r1.value(QStringLiteral("TARA")));
  }
  return soma;
}

// Saves one reading in a single transaction and returns the status from before it. The header
// status is not updated here; AposLeitura does that, and it needs the returned value because the
// old status tells whether this reading ended a loading or an unloading.
QChar TPesagemCarga::GravaLeitura(const Leitura& l, Decimal valor, int balanca, const QString& manual) {
  if (!l.decisao.grava) throw Exception(QStringLiteral("Nenhuma leitura a gravar nesta pesagem."));
  db::Connection& c = dm_.dba;
  db::Transaction t(c);
  if (DentroDaTransacao) DentroDaTransacao();
  TravaCabecalho(l.nuPesagem);
  // Read under the lock, so a weighing finished by someone else in the meantime is refused.
  const QChar antes = StatusAtual(l.nuPesagem);
  if (antes == u'F') throw Exception(kFinalizada);
  // The row number is taken under the lock: a new row never reuses the
  // number of a row or of a release kept from a deleted row.
  const int seq =
      l.decisao.nova ? MaiorSequencia(l.nuPesagem, true) + 1 : std::max(1, MaiorSequencia(l.nuPesagem, false));
  const conv::Binds chave{{QStringLiteral("N"), Int(l.nuPesagem)}, {QStringLiteral("S"), Int(seq)}};
  const bool existe =
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPEI WHERE NUPESAGEM = :N AND SEQUENCIA = :S"), chave)
          .toLongLong() > 0;
  // The row is inserted empty when missing, so the update below serves both a new row and the
  // second half of an existing one.
  if (!existe)
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPEI (NUPESAGEM, SEQUENCIA, TARA, BRUTO) VALUES (:N, :S, NULL, NULL)"),
              chave);
  const QString minha = l.decisao.tara ? QStringLiteral("TARA") : QStringLiteral("BRUTO");
  const QString outra = l.decisao.tara ? QStringLiteral("BRUTO") : QStringLiteral("TARA");
  const db::BoundValue agora = conv::DataHora(dm_.DataHoraServidor());
  conv::Binds b = chave;
  // A scale number other than 2 is stored as 1, and an empty manual mark as "N".
  b.append({{QStringLiteral("V"), conv::NumDe(valor)},
            {QStringLiteral("U"), Int(dm_.CodUsuLogado)},
            {QStringLiteral("DH"), agora},
            {QStringLiteral("B"), Int(balanca == 2 ? 2 : 1)},
            {QStringLiteral("M"), Txt(manual.isEmpty() ? QStringLiteral("N") : manual)}});
  // The reading's name is put in place of %1 wherever it appears: for a tare this sets TARA,
  // CODUSUTARA, DHTARA and BALANCATARA. The gross columns of the row are left untouched.
  QString sql = QStringLiteral(
                    "UPDATE TGFPEI SET %1 = :V, CODUSU%1 = :U, DH%1 = :DH, BALANCA%1 = :B, CODUSU = :U,"
                    " DHALTER = :DH, PESMANUAL = :M")
                    .arg(minha);
  if (l.rejeitada) {
    // The rejected row's other reading comes along.
    const Linha& r = *l.rejeitada;
    // True when the tare is the half to copy, that is when the gross is being weighed now. Its
    // user, time and scale come along too, so the copied reading keeps its first origin.
    const bool tara = !l.decisao.tara;
    sql += QStringLiteral(", %1 = :OV, CODUSU%1 = :OU, DH%1 = :ODH, BALANCA%1 = :OB").arg(outra);
    b.append({{QStringLiteral("OV"), conv::NumDe(tara ? r.tara : r.bruto)},
              {QStringLiteral("OU"), Int(tara ? r.codUsuTara : r.codUsuBruto)},
              {QStringLiteral("ODH"), db::BoundValue{tara ? r.dhTara : r.dhBruto, db::FieldType::DateTime}},
              {QStringLiteral("OB"), Int(tara ? r.balancaTara : r.balancaBruto)}});
  }
  sql += QStringLiteral(" WHERE NUPESAGEM = :N AND SEQUENCIA = :S");
  c.ExecSQL(sql, b);
  t.Commit();
  // The status read before the write, for VerificaDesvio.
  return antes;
}

// Sums the gross weight of the notes the truck leaves with. By load order the company and the
// movement types limit the sum; by note the number alone decides.
Decimal TPesagemCarga::PesoNotasSaida(const Cabecalho& c, const TipoPesagem& t) {
  conv::Binds binds;
  QString sql = QStringLiteral("SELECT SUM(PESOBRUTO) * 1.0 AS PESOBRUTO FROM TGFCAB WHERE ");
  if (t.vinculo == u'O') {
    sql += QStringLiteral("ORDEMCARGA = :ORDEMCARGA AND CODEMP = :CODEMP ") +
           ListaTipos(TiposMovimento(t.pedidoNota, c.codEmp != 0), binds);
    binds.append({{QStringLiteral("ORDEMCARGA"), Int(c.ordemCarga)}, {QStringLiteral("CODEMP"), Int(c.codEmp)}});
  } else {
    sql += QStringLiteral("NUNOTA = :NUNOTA");
    binds.append({QStringLiteral("NUNOTA"), Int(c.nuNota)});
  }
  return Peso(dm_.dba.SelectValue(sql, binds));
}

// The product's own unit needs no lookup. For another unit without a matching alternative,
// ConverteQuantidade returns the quantity as it came.
Decimal TPesagemCarga::ConverteUnidade(Decimal quantidade, int codProd, const QString& codVol,
                                       const QString& controle) {
  TDmEst& est = RegistroDmEst::Instancia();
  if (codVol.trimmed() == est.UnidadeProduto(codProd).trimmed()) return quantidade;
  return ConverteQuantidade(quantidade, est.LocalizaVolumeAlternativo(codProd, codVol.trimmed(), controle));
}

// The weight expected from an unloading is the sum of three parts taken from TGFPED: returned
// notes, other entries as whole notes (TIPO 'N') and other entries by item (TIPO 'I'). The two
// last parts count only conferred rows.
Decimal TPesagemCarga::PesoEsperadoEntrada(const Cabecalho& c, const TipoPesagem& t) {
  const conv::Binds base{{QStringLiteral("N"), Int(c.nuPesagem)}, {QStringLiteral("EMP"), Int(c.codEmp)}};
  const bool porOrdem = t.vinculo == u'O';
  // The movement filter applies only to links by load order. Queries with joins pass CAB as the
  // alias, which is put in front of TIPMOV. The lambda adds to the binds it is given, so the three
  // parts start from their own copy of base and the TM names do not repeat within one statement.
  auto tipos = [&](conv::Binds& b, const QString& alias) {
    if (!porOrdem) return QString();
    QString lista = ListaTipos(TiposMovimento(t.pedidoNota, c.codEmp != 0), b);
    if (!alias.isEmpty()) lista.replace(QStringLiteral("TIPMOV"), alias + QStringLiteral(".TIPMOV"));
    return QLatin1Char(' ') + lista;
  };
  // Returned notes.
  Decimal devolvidas;
  {
    conv::Binds b = base;
    QString sql;
    // With entry conferences on and a link by note, the linked note's whole weight is expected,
    // whatever DEVOLVIDO says. In the other cases the 'E' rows marked as returned are summed, and
    // must also be conferred when the type asks for conferences.
    if (t.confereEntrada == QLatin1String("S") && t.vinculo == u'N') {
      sql = QStringLiteral("SELECT PESOBRUTO AS PESOBRUTO FROM TGFCAB WHERE NUNOTA = :NUNOTA");
      // This statement has a single parameter, so the base binds are replaced and not extended.
      b = {{QStringLiteral("NUNOTA"), Int(c.nuNota)}};
    } else {
      sql = QStringLiteral(
                "SELECT SUM(PESOBRUTO) AS PESOBRUTO FROM TGFCAB WHERE NUNOTA IN (SELECT NUNOTA FROM TGFPED"
                " WHERE NUPESAGEM = :N AND TIPO = 'E'") +
            (t.confereEntrada == QLatin1String("S") ? QStringLiteral(" AND CONFERIDOENT = 'S'") : QString()) +
            QStringLiteral(" AND DEVOLVIDO = 'S') AND CODEMP = :EMP") + tipos(b, QString());
    }
    devolvidas = Peso(dm_.dba.SelectValue(sql, b)).Arredonda(4);
  }
  // Other entries: whole notes.
  Decimal notas;
  {
    conv::Binds b = base;
    const QString sql = QStringLiteral(
                            "SELECT SUM(CAB.PESOBRUTO) * 1.0 AS PESOBRUTOCAB FROM TGFCAB CAB, TGFPED PED"
                            " WHERE PED.NUPESAGEM = :N AND PED.TIPO = 'N' AND PED.CONFERIDOENT = 'S'"
                            " AND PED.NUNOTA = CAB.NUNOTA AND CAB.CODEMP = :EMP") +
                        tipos(b, QStringLiteral("CAB"));
    notas = Peso(dm_.dba.SelectValue(sql, b)).Arredonda(4);
  }
  // Other entries: single items, by the product's weight per unit.
  Decimal itens;
  {
    conv::Binds b = base;
    const QString sql =
        QStringLiteral(
            "SELECT PRO.PESOBRUTO AS PESOPRO, PED.QTD, PED.CODVOL, ITE.CODPROD, ITE.CONTROLE"
            " FROM TGFPED PED JOIN TGFITE ITE ON ITE.NUNOTA = PED.NUNOTA"
            " AND (PED.SEQUENCIA IS NULL OR ITE.SEQUENCIA = PED.SEQUENCIA)"
            " JOIN TGFCAB CAB ON CAB.NUNOTA = PED.NUNOTA AND CAB.CODEMP = :EMP"
            " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD AND PRO.PESOBRUTO IS NOT NULL AND PRO.PESOBRUTO > 0"
            " WHERE PED.NUPESAGEM = :N AND PED.TIPO = 'I' AND PED.CONFERIDOENT = 'S'") +
        tipos(b, QStringLiteral("CAB")) + QStringLiteral(" ORDER BY PED.SEQ, ITE.SEQUENCIA");
    // Items of products without a positive weight were left out by the join, so they add nothing
    // to the expected weight.
    for (const QVariantMap& r : conv::Linhas(dm_.dba, sql, b)) {
      const Decimal qtd =
          ConverteUnidade(Peso(r.value(QStringLiteral("QTD"))), static_cast<int>(conv::Inteiro(r, "CODPROD")),
                          Letra(r.value(QStringLiteral("CODVOL"))), Letra(r.value(QStringLiteral("CONTROLE"))));
      // Example: 5 boxes of 12 under "D" become 60 units, and at 1.2 per unit they add 72.
      // Rounding waits until after the loop, so small items do not pile up rounding differences.
      itens = itens + Peso(r.value(QStringLiteral("PESOPRO"))).Vezes(qtd);
    }
    itens = itens.Arredonda(4);
  }
  return devolvidas + notas + itens;
}

// Checks the finished row against the notes and then updates the status. The check runs when the
// last row has both weights and the type has a link; a percentage of 0 switches it off for that
// direction.
void TPesagemCarga::VerificaDesvio(qint64 nuPesagem, QChar statusAntes) {
  const Cabecalho c = LeCabecalho(nuPesagem);
  const TipoPesagem t = Tipo(c.codTipoPesagem);
  const QList<Linha> linhas = Linhas(nuPesagem);
  if (!linhas.isEmpty() && t.vinculo != u'S') {
    const Linha& atual = linhas.last();
    if (atual.taraNaoZero() && atual.brutoNaoZero()) {
      // Before the reading 'C' meant a tare alone, so the truck has now been loaded and is
      // compared with the outgoing notes. 'D' below meant a gross alone, so the unloaded weight is
      // compared with the expected entries. Other earlier statuses are not checked.
      if (statusAntes == u'C' && t.percSaida > Decimal()) {
        const Desvio d = CalculaDesvio(atual.bruto, atual.tara, PesoNotasSaida(c, t), t.percSaida);
        if (d.excede)
          SolicitaLiberacaoDesvio(nuPesagem, atual.sequencia, t, t.percSaida, d.tolerancia, d.notas, d.liquido);
      } else if (statusAntes == u'D' && t.percEntrada > Decimal()) {
        const Desvio d = CalculaDesvio(atual.bruto, atual.tara, PesoEsperadoEntrada(c, t), t.percEntrada);
        if (d.excede)
          SolicitaLiberacaoDesvio(nuPesagem, atual.sequencia, t, t.percEntrada, d.tolerancia, d.notas, d.liquido);
      }
    }
  }
  // Comes after the request, so a release now pending turns the status into 'A'. It is not reached
  // when the request throws.
  AtualizaStatus(nuPesagem);
}

// Handles a deviation above the tolerance. True means the weighing may go on: the type asks for no
// release and the user has seen the message, or the release is already approved. False means a
// request was left pending or the reading was taken back.
bool TPesagemCarga::SolicitaLiberacaoDesvio(qint64 nuPesagem, int sequencia, const TipoPesagem& t, Decimal percentual,
                                            Decimal tolerancia, Decimal notas, Decimal liquido) {
  Q_UNUSED(tolerancia);
  const QString mensagem = MensagemDesvio(nuPesagem, liquido, notas, percentual);
  if (t.solicitaLib != QLatin1String("S")) {
    dm_.Janelas.MostraMensagem(mensagem);
    return true;
  }
  const conv::Binds chave{{QStringLiteral("N"), Int(nuPesagem)}, {QStringLiteral("S"), Int(sequencia)}};
  // A lambda because the state is read twice, before the request and after it: the request itself
  // can change what TSILIB holds.
  auto liberacao = [&] {
    const QVariantMap lib = conv::Linha(dm_.dba, kLiberacaoDaLinha, chave);
    return EstadoLiberacao(!lib.isEmpty(), !conv::Nulo(lib.value(QStringLiteral("DHLIB"))),
                           Letra(lib.value(QStringLiteral("REPROVADO"))));
  };
  switch (liberacao()) {
    case Liberacao::Reprovada: throw Exception(QStringLiteral("Solicitação de Liberação reprovada."));
    case Liberacao::Pendente: throw Exception(QStringLiteral("Aguardando Liberação."));
    case Liberacao::Aprovada: return true;
    case Liberacao::Nenhuma: break;
  }
  // An error is held back until the row and the status have been put in order, and is thrown again
  // at the end. Letting it out at once would leave a deviating row complete with no release
  // attached.
  std::exception_ptr falha;
  try {
    SolicitLibLimite().RegistrarSolicitacao(nuPesagem, kEventoDesvio, kTabelaLiberacao, Decimal::Inteiro(1), Decimal(),
                                            Decimal::Inteiro(1), true, sequencia, mensagem, 0);
  } catch (...) {
    falha = std::current_exception();
  }
  // The table decides, not the absence of an error: if a pending request exists, the reading stays
  // and the header waits at 'A'.
  if (liberacao() == Liberacao::Pendente) {
    GravaStatus(nuPesagem, u'A');
  } else {
    // No request: the row is weighed again.
    const QVariantMap r = conv::Linha(
        dm_.dba,
        QStringLiteral(
            "SELECT DHBRUTO, CODUSUBRUTO, BALANCABRUTO, BRUTO FROM TGFPEI WHERE NUPESAGEM = :N AND SEQUENCIA = :S"),
        chave);
    // The map holds the four gross columns of the select, so this is true when the row exists and
    // none of them is null.
    bool brutoCompleto = !r.isEmpty();
    for (auto it = r.cbegin(); it != r.cend(); ++it) brutoCompleto = brutoCompleto && !conv::Nulo(it.value());
    // Chooses the half to clear: the gross when the status is 'E' or its four columns are filled,
    // otherwise the tare.
    const bool limpaBruto = StatusAtual(nuPesagem) == u'E' || brutoCompleto;
    db::Transaction tr(dm_.dba);
    TravaCabecalho(nuPesagem);
    dm_.dba.ExecSQL(limpaBruto
                        ? QStringLiteral("UPDATE TGFPEI SET DHBRUTO = NULL, CODUSUBRUTO = NULL, BALANCABRUTO = NULL,"
                                         " BRUTO = NULL WHERE NUPESAGEM = :N AND SEQUENCIA = :S")
                        : QStringLiteral("UPDATE TGFPEI SET DHTARA = NULL, CODUSUTARA = NULL, BALANCATARA = NULL,"
                                         " TARA = NULL WHERE NUPESAGEM = :N AND SEQUENCIA = :S"),
                    chave);
    // With one reading gone the phase changes, so the status is derived again before the commit
    // and both changes are saved together.
    AtualizaStatus(nuPesagem);
    tr.Commit();
  }
  if (falha) std::rethrow_exception(falha);
  return false;
}

// Writes the net weight of the last row as the note's PESOBRUTO: 30000 less 12000 stores 18000. It
// needs a link by note, the type's "S" in atualizaNota and both weights; in other cases it returns
// false and changes nothing.
bool TPesagemCarga::AtualizaPesoNota(qint64 nuPesagem) {
  const Cabecalho c = LeCabecalho(nuPesagem);
  const TipoPesagem t = Tipo(c.codTipoPesagem);
  const QList<Linha> linhas = Linhas(nuPesagem);
  if (t.vinculo != u'N' || t.atualizaNota != QLatin1String("S") || c.nuNota == 0 || linhas.isEmpty()) return false;
  const Linha& atual = linhas.last();
  if (!atual.taraNaoZero() || !atual.brutoNaoZero()) return false;
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PESOBRUTO = :PESOBRUTO WHERE NUNOTA = :NUNOTA"),
                  {{QStringLiteral("PESOBRUTO"), conv::NumDe((atual.bruto - atual.tara).Arredonda(4))},
                   {QStringLiteral("NUNOTA"), Int(c.nuNota)}});
  return true;
}

// Finishes a saved reading and tells whether a ticket should be printed. The deviation must be
// checked first: it compares with the note's PESOBRUTO, and once AtualizaPesoNota has written the
// net weight there, no difference would be left to find.
bool TPesagemCarga::AposLeitura(qint64 nuPesagem, QChar statusAntes) {
  VerificaDesvio(nuPesagem, statusAntes);
  // Without an update of the note there is no ticket from here. A true result also proves that a
  // row exists, which last() below needs.
  if (!AtualizaPesoNota(nuPesagem)) return false;
  // Read again, since VerificaDesvio may have changed the status and the row's release.
  const Cabecalho c = LeCabecalho(nuPesagem);
  const TipoPesagem t = Tipo(c.codTipoPesagem);
  const QList<Linha> linhas = Linhas(nuPesagem);
  const Linha& atual = linhas.last();
  return t.imprimeTicket == QLatin1String("S") &&
         TicketHabilitado(atual.tara, atual.bruto, c.status, LiberacaoDaLinha(atual), t.imprimeTicket);
}

// ---- conferences ---------------------------------------------------------------------

int TPesagemCarga::ProximoSeq(qint64 nuPesagem) {
  return static_cast<int>(
      dm_.dba.SelectValue(SqlProximoSeq(Dialeto::Nosso), {{QStringLiteral("NUPESAGEM"), Int(nuPesagem)}}).toLongLong());
}

// Creates the missing conference rows in TGFPED for the linked notes, under the header lock.
// Calling it again does not duplicate them, because existing 'E' and 'S' rows are looked up first.
void TPesagemCarga::GeraConferencias(qint64 nuPesagem, std::optional<qint64> vinculoAnterior) {
  db::Transaction tr(dm_.dba);
  TravaCabecalho(nuPesagem);
  const Cabecalho c = LeCabecalho(nuPesagem);
  const TipoPesagem t = Tipo(c.codTipoPesagem);
  const conv::Binds n{{QStringLiteral("N"), Int(nuPesagem)}};
  // A changed link makes the old conferences meaningless, so the whole set goes, other entries
  // included. Without vinculoAnterior nothing is deleted.
  if (vinculoAnterior && *vinculoAnterior != c.Vinculo(t))
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFPED WHERE NUPESAGEM = :N"), n);
  auto existe = [&](const char* tipo) {
    return dm_.dba
               .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N AND TIPO = '%1'")
                                .arg(QLatin1String(tipo)),
                            n)
               .toLongLong() > 0;
  };
  // Asked after the deletion, so rows just removed count as missing and can be created again for
  // the new link.
  const bool semEntradas = !existe("E"), semSaidas = !existe("S");
  const int fase = ContaPesagens(nuPesagem);
  // Rows are created only for a linked weighing in loading or unloading, with no finished row or
  // with one half open.
  const bool seguir = (semEntradas || semSaidas) && t.vinculo != u'S' && (c.status == u'C' || c.status == u'D') &&
                      (fase == 0 || fase == 3 || fase == 4);
  if (seguir) {
    // Type 'E' has no exits and type 'S' no entries; type 'A' can have both.
    const bool saidas = semSaidas && t.tipo != u'E' && t.confereSaida == QLatin1String("S");
    const bool entradas = semEntradas && t.tipo != u'S' && t.confereEntrada == QLatin1String("S");
    if (saidas || entradas) {
      conv::Binds b;
      QString sql = QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE ");
      // The "> 0" keeps a missing link, stored as 0, from matching notes that also hold 0 there.
      if (t.vinculo == u'O') {
        sql += QStringLiteral("ORDEMCARGA = :O AND ORDEMCARGA > 0 AND CODEMP = :CODEMP ");
        b = {{QStringLiteral("O"), Int(c.ordemCarga)}, {QStringLiteral("CODEMP"), Int(c.codEmp)}};
      } else {
        sql += QStringLiteral("NUNOTA = :NU AND NUNOTA > 0 ");
        b = {{QStringLiteral("NU"), Int(c.nuNota)}};
      }
      sql += ListaTipos(TiposMovimento(t.pedidoNota, c.codEmp != 0), b) + QStringLiteral(" ORDER BY NUNOTA");
      // When exits and entries are both due, this call creates the exits. A later call finds them
      // present and can then create the entries.
      const QString tipo = saidas ? QStringLiteral("S") : QStringLiteral("E");
      const db::BoundValue agora = conv::DataHora(dm_.DataHoraServidor());
      // ProximoSeq is asked again for each note and sees the row inserted just before, so the
      // numbers run on: 1, 2, 3.
      for (const QVariantMap& r : conv::Linhas(dm_.dba, sql, b))
        dm_.dba.ExecSQL(
            QStringLiteral("INSERT INTO TGFPED (NUPESAGEM, SEQ, NUNOTA, TIPO, CONFERIDOENT, CONFERIDOSAI, DEVOLVIDO,"
                           " CODUSU, DHALTER) VALUES (:N, :SEQ, :NU, :T, 'N', 'N', 'N', :U, :DH)"),
            {{QStringLiteral("N"), Int(nuPesagem)},
             {QStringLiteral("SEQ"), Int(ProximoSeq(nuPesagem))},
             {QStringLiteral("NU"), Int(conv::Inteiro(r, "NUNOTA"))},
             {QStringLiteral("T"), Txt(tipo)},
             {QStringLiteral("U"), Int(dm_.CodUsuLogado)},
             {QStringLiteral("DH"), agora}});
    }
  }
  tr.Commit();
}

// Stops the next reading while conferences are open. The status picks the side: exits while
// loading, entries while unloading. Types without a link need none, but an unknown type is an
// error before that.
void TPesagemCarga::ValidaConferencias(qint64 nuPesagem) {
  const Cabecalho c = LeCabecalho(nuPesagem);
  const TipoPesagem t = Tipo(c.codTipoPesagem);
  if (!t.achado)
    throw Exception(QStringLiteral("Preencha o campo \"Tipo Pesagem\" com um valor válido no banco de dados."));
  if (t.vinculo == u'S') return;
  const conv::Binds n{{QStringLiteral("N"), Int(nuPesagem)}};
  auto acha = [&](const QString& resto) {
    return !conv::Linhas(dm_.dba, QStringLiteral("SELECT 1 FROM TGFPED P WHERE P.NUPESAGEM = :N ") + resto, n, true)
                .isEmpty();
  };
  if (c.status == u'C' && t.confereSaida == QLatin1String("S") &&
      acha(QStringLiteral("AND P.TIPO = 'S' AND COALESCE(P.CONFERIDOSAI, 'N') <> 'S'")))
    throw Exception(QStringLiteral("As conferências na saída são necessárias."));
  if (c.status == u'D' && t.confereEntrada == QLatin1String("S") && t.tipo != u'S') {
    // An open entry is forgiven when the same note was conferred among the other entries, and the
    // next test forgives the opposite case. This matches VerificaEntrada and VerificaOutraEntrada,
    // which keep a note from being conferred on both sides.
    if (acha(QStringLiteral(
            "AND P.TIPO = 'E' AND COALESCE(P.CONFERIDOENT, 'N') <> 'S' AND NOT EXISTS(SELECT 1 FROM TGFPED P2"
            " WHERE P2.TIPO IN('N', 'I') AND P2.CONFERIDOENT = 'S' AND P2.NUNOTA = P.NUNOTA)")))
      throw Exception(QStringLiteral("As conferências na entrada são necessárias."));
    if (acha(QStringLiteral("AND P.TIPO IN('N', 'I') AND COALESCE(P.CONFERIDOENT, 'N') <> 'S' AND NOT EXISTS(SELECT 1"
                            " FROM TGFPED P2 WHERE P2.TIPO = 'E' AND P2.CONFERIDOENT = 'S' AND P2.NUNOTA = P.NUNOTA)")))
      throw Exception(QStringLiteral("As conferências em outras entradas são necessárias."));
  }
}

// Adds a note or a single item to the other entries, not yet conferred, so it adds to the expected
// weight only after CONFERIDOENT becomes 'S'. The fields are not validated here;
// VerificaOutraEntrada does that.
void TPesagemCarga::IncluiOutraEntrada(qint64 nuPesagem, qint64 nuNota, QChar tipo, int sequencia, Decimal qtd,
                                       const QString& codVol) {
  db::Transaction tr(dm_.dba);
  TravaCabecalho(nuPesagem);
  if (StatusAtual(nuPesagem) == u'F') throw Exception(kFinalizada);
  // Sequence, quantity and unit belong to items. For a whole note they are stored as typed nulls,
  // whatever the caller passed.
  const bool item = tipo == u'I';
  dm_.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFPED (NUPESAGEM, SEQ, NUNOTA, TIPO, SEQUENCIA, QTD, CODVOL, CONFERIDOENT,"
                     " CONFERIDOSAI, DEVOLVIDO, CODUSU, DHALTER)"
                     " VALUES (:N, :SEQ, :NU, :T, :S, :Q, :V, 'N', 'N', 'N', :U, :DH)"),
      {{QStringLiteral("N"), Int(nuPesagem)},
       {QStringLiteral("SEQ"), Int(ProximoSeq(nuPesagem))},
       {QStringLiteral("NU"), Int(nuNota)},
       {QStringLiteral("T"), Txt(QString(tipo))},
       {QStringLiteral("S"), item ? Int(sequencia) : db::BoundValue{{}, db::FieldType::Integer}},
       {QStringLiteral("Q"), item ? conv::NumDe(qtd.Arredonda(4)) : db::BoundValue{{}, db::FieldType::Float}},
       {QStringLiteral("V"), item ? Txt(codVol) : db::BoundValue{{}, db::FieldType::String}},
       {QStringLiteral("U"), Int(dm_.CodUsuLogado)},
       {QStringLiteral("DH"), conv::DataHora(dm_.DataHoraServidor())}});
  tr.Commit();
}

// A note may be conferred as an entry or among the other entries, not both; PesoEsperadoEntrada
// could otherwise add its weight twice. Rows not being marked as conferred pass without a query.
void TPesagemCarga::VerificaEntrada(qint64 nuPesagem, qint64 nuNota, const QString& conferidoEnt) {
  if (conferidoEnt != QLatin1String("S")) return;
  const QVariant v = dm_.dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N AND NUNOTA = :NU AND TIPO IN ('N', 'I')"
                     " AND CONFERIDOENT = 'S'"),
      {{QStringLiteral("N"), Int(nuPesagem)}, {QStringLiteral("NU"), Int(nuNota)}});
  if (v.toLongLong() > 0)
    throw Exception(QStringLiteral("A nota ") + QString::number(nuNota) +
                    QStringLiteral(" já está registrada em outras entradas."));
}

// The mirror of VerificaEntrada for the other entries, followed by the required fields. An item
// needs sequence, quantity and unit, because its weight is worked out from them; a whole note
// needs its number and type.
void TPesagemCarga::VerificaOutraEntrada(qint64 nuPesagem, qint64 nuNota, const QString& tipo,
                                         const QString& conferidoEnt, int sequencia, Decimal qtd,
                                         const QString& codVol) {
  if (conferidoEnt == QLatin1String("S") &&
      dm_.dba.SelectValue(
                 QStringLiteral("SELECT COUNT(*) FROM TGFPED WHERE NUPESAGEM = :N AND NUNOTA = :NU AND TIPO = 'E'"
                                " AND CONFERIDOENT = 'S'"),
                 {{QStringLiteral("N"), Int(nuPesagem)}, {QStringLiteral("NU"), Int(nuNota)}})
              .toLongLong() > 0)
    throw Exception(QStringLiteral("A nota ") + QString::number(nuNota) +
                    QStringLiteral(" já está registrada em conferências de entrada."));
  if (nuNota == 0) throw Exception(QStringLiteral("Informe o Nro único nota."));
  if (tipo.trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o tipo de entrada."));
  if (tipo.trimmed() == QLatin1String("I") && (sequencia == 0 || qtd.Zero() || codVol.trimmed().isEmpty()))
    throw Exception(QStringLiteral("Para o tipo item devem ser informadas a sequência, quantidade, e unidade."));
}

// ---- deletion ------------------------------------------------------------------------

bool TPesagemCarga::ExcluiUltima(qint64 nuPesagem, int sequencia, bool podeExcluir, bool podeEspecial) {
  if (!podeExcluir) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
  // Only the special right lets a finished weighing lose its last row.
  if (StatusAtual(nuPesagem) == u'F' && !podeEspecial) throw Exception(kFinalizada);
  if (sequencia != MaiorSequencia(nuPesagem, false))
    throw Exception(QStringLiteral("Só é permitido excluir a última pesagem realizada."));
  const qint64 linhas = dm_.dba
                            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPEI WHERE NUPESAGEM = :N"),
                                         {{QStringLiteral("N"), Int(nuPesagem)}})
                            .toLongLong();
  // The question appears only when there is more than one row. It comes before the transaction, so
  // no lock is held while the user thinks.
  if (linhas > 1 && !dm_.Janelas.Pergunta(QStringLiteral("Confirma a exclusão da pesagem de sequência ") +
                                          QString::number(sequencia) + QLatin1Char('?')))
    return false;
  db::Transaction tr(dm_.dba);
  TravaCabecalho(nuPesagem);
  // Status and last row are checked again under the lock, since both may have changed while the
  // question was open.
  if (StatusAtual(nuPesagem) == u'F' && !podeEspecial) throw Exception(kFinalizada);
  if (sequencia != MaiorSequencia(nuPesagem, false))
    throw Exception(QStringLiteral("Só é permitido excluir a última pesagem realizada."));
  // The row's release requests stay as the record of the deviation.
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFPEI WHERE NUPESAGEM = :N AND SEQUENCIA = :S"),
                  {{QStringLiteral("N"), Int(nuPesagem)}, {QStringLiteral("S"), Int(sequencia)}});
  AtualizaStatus(nuPesagem);
  tr.Commit();
  return true;
}

// Takes back one reading and keeps the row, where ExcluiUltima removes the row. A finished
// weighing is refused here without exception.
void TPesagemCarga::ExclusaoParcial(qint64 nuPesagem, int sequencia, bool podeExcluir) {
  if (!podeExcluir) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
  db::Transaction tr(dm_.dba);
  TravaCabecalho(nuPesagem);
  if (StatusAtual(nuPesagem) == u'F') throw Exception(kFinalizada);
  if (sequencia != MaiorSequencia(nuPesagem, false))
    throw Exception(QStringLiteral("Só é permitido excluir pesagem parcial da última pesagem realizada."));
  const conv::Binds chave{{QStringLiteral("N"), Int(nuPesagem)}, {QStringLiteral("S"), Int(sequencia)}};
  const QVariantMap r = conv::Linha(
      dm_.dba, QStringLiteral("SELECT DHBRUTO, DHTARA FROM TGFPEI WHERE NUPESAGEM = :N AND SEQUENCIA = :S"), chave);
  // The later reading goes. Example: a tare at 08:00 and a gross at 09:00 clear the gross; the row
  // is then a lone tare, and without a release on it the status returns to 'C'.
  const bool bruto = ParcialLimpaBruto(r.value(QStringLiteral("DHBRUTO")).toDateTime(),
                                       r.value(QStringLiteral("DHTARA")).toDateTime());
  dm_.dba.ExecSQL(
      bruto ? QStringLiteral("UPDATE TGFPEI SET DHBRUTO = NULL, CODUSUBRUTO = NULL, BALANCABRUTO = NULL, BRUTO = NULL"
                             " WHERE NUPESAGEM = :N AND SEQUENCIA = :S")
            : QStringLiteral("UPDATE TGFPEI SET DHTARA = NULL, CODUSUTARA = NULL, BALANCATARA = NULL, TARA = NULL"
                             " WHERE NUPESAGEM = :N AND SEQUENCIA = :S"),
      chave);
  AtualizaStatus(nuPesagem);
  tr.Commit();
}

}  // namespace pescarga
