#include "logistics/storage/dmLaudoArmazem.h"

#include <QCoreApplication>
#include <QDate>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/hierarquia.h"
#include "base/rotinas.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmEstComercial.h"
#include "logistics/storage/dmArmAval.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/ui/Dialogs.h"

namespace dmLaudoArmazem {

const QString kLaudoNaoEncontrado = QStringLiteral("Laudo não encontrado.");
const QString kSemLaudo = QStringLiteral("Produto [ %1 ] não tem um laudo ou o laudo não está confirmado.");
const QString kLiberacaoPendente = QStringLiteral("Existe liberação de laudo pendente.");
const QString kDevolucao = QStringLiteral("\n\r");

conv::Binds Um(const char* nome, qint64 v) { return {{QLatin1String(nome), conv::Int(v)}}; }

num::Decimal Dec(const QVariant& v) { return conv::Nulo(v) ? num::Decimal() : num::Decimal::De(v.toDouble()); }

// The TSILIB row of the item's release of event 38.
QVariantMap LinhaLiberacao(db::Connection& c, qint64 nuNota, qint64 sequencia) {
  return conv::Linha(c,
                     QStringLiteral("SELECT DHLIB, REPROVADO, VLRATUAL, VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUNOTA"
                                    " AND TABELA = 'TGFITE' AND EVENTO = 38 AND SEQUENCIA = :SEQ ORDER BY SEQCASCATA DESC"),
                     {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQ"), conv::Int(sequencia)}});
}

// A release row that grants the quantity: decided, not rejected, enough.
bool LiberacaoConcedida(const QVariantMap& lib) {
  if (lib.isEmpty() || conv::Nulo(lib.value(QStringLiteral("DHLIB")))) return false;
  if (conv::Texto(lib, "REPROVADO") == QLatin1String("S")) return false;
  return Dec(lib.value(QStringLiteral("VLRLIBERADO"))).Arredonda(4) >= Dec(lib.value(QStringLiteral("VLRATUAL"))).Arredonda(4);
}

// The first result of the report that asks a release: a characteristic
// with EXIGLIB "S" and a result above zero.
std::optional<TResultadoLaudo> ResultadoQueExigeLiberacao(const QList<TResultadoLaudo>& resultados) {
  for (const TResultadoLaudo& r : resultados)
    if (r.ExigLib == QLatin1String("S") && r.Resultado && r.Resultado->Sinal() > 0) return r;
  return std::nullopt;
}

int Classificacao(const QVariant& v) { return v.toString().trimmed().toInt(); }

}  // namespace dmLaudoArmazem

using namespace dmLaudoArmazem;

// ---- conversions ------------------------------------------------------------------------

std::optional<num::Decimal> NumeroResultado(const QVariant& v) {
  if (conv::Nulo(v)) return std::nullopt;
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
    return num::Decimal::De(v.toDouble());
  QString t = v.toString().trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (t.contains(QLatin1Char(','))) {
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  return num::Decimal::DeTextoSimples(t, QLatin1Char('.'));
}

QString TextoResultado(num::Decimal v) { return v.Texto(); }

qint64 CodigoGrupoGrau1(const QString& texto, int largura) {
  const int ponto = texto.indexOf(QLatin1Char('.'));
  const QString primeiro = ponto < 0 ? texto : texto.left(ponto);
  return PreencheDireita(primeiro.trimmed(), largura, QLatin1Char('0')).toLongLong();
}

TDateTime ValidadeLaudo(TDateTime dhConcTeste, int prazoVal) {
  const QDate d = os::ToQDate(dhConcTeste);
  const QDate proximo = QDate(d.year(), d.month(), 1).addMonths(1);
  return os::FromQDate(proximo.addMonths(prazoVal).addDays(-1));
}

num::Decimal PesoSemImpureza(num::Decimal pesoBruto, num::Decimal tara, std::optional<num::Decimal> descImpureza) {
  num::Decimal liquido = pesoBruto - tara;
  if (descImpureza && !descImpureza->Zero()) liquido -= liquido.Percentual(*descImpureza).Arredonda(0);
  return liquido;
}

num::Decimal PesoKGResultado(num::Decimal pesoBruto, num::Decimal tara, num::Decimal descontarAtual, bool atualEhImpureza,
                             num::Decimal descImpureza) {
  const num::Decimal liquido = pesoBruto - tara;
  num::Decimal valor;
  if (atualEhImpureza) {
    valor = liquido.Percentual(descontarAtual);
  } else {
    const num::Decimal limpo = (liquido - liquido.Percentual(descImpureza)).Arredonda(0);
    valor = limpo.Percentual(descontarAtual);
  }
  valor = valor.Arredonda(0);
  return valor.Sinal() > 0 ? valor : num::Decimal();
}

// ---- creation ---------------------------------------------------------------------------

TdmLaudoArmazem::TdmLaudoArmazem(TDmTSI& dm, QObject* dono) : TdmLaudo(dono), dm_(dm) {
  DescontoCascata = dm_.ParamLogico(QStringLiteral("DESCLAUDOCASCAT")) == QLatin1String("S");
  SerieDevConf = dm_.ParamTextoUsuario(QStringLiteral("SERIEDEVCONF"));
  if (SerieDevConf.trimmed().isEmpty()) SerieDevConf = dm_.ParamTexto(QStringLiteral("SERIEDEVCONF"));
  PadraoPorProduto = dm_.ParamLogico(QStringLiteral("USAPRODPADCLASS")) == QLatin1String("S");
  ConfSemLaudo = dm_.ParamLogico(QStringLiteral("CONFSEMLAUDO")) == QLatin1String("S");
  Graus = {1, 1, 1, 1, 1};
  const QString mascara = dm_.HierGrupoProd.Mascara;
  if (!mascara.trimmed().isEmpty() && ContaDigitosMascara(mascara) > 0) {
    QList<qint64> d;
    CalculaDivisoresMascara(mascara, d, 4);
    for (int i = 0; i < 5 && i < d.size(); ++i) Graus[i] = d[i] > 0 ? d[i] : 1;
  }
}

db::Connection& TdmLaudoArmazem::C() const { return dm_.dba; }

QVariantMap TdmLaudoArmazem::Laudo(qint64 nuCll) {
  return conv::Linha(C(), QStringLiteral("SELECT * FROM TGACLL WHERE NUCLL = :NUCLL"), Um("NUCLL", nuCll));
}

// The standards of a product: of the product itself with per-product
// standards, else of its group or an upper level of it (the group code cut
// by each level's divisor; integer division truncates on both engines).
QString TdmLaudoArmazem::CondicaoPadrao(const QString& aliasPro, const QString& produto) const {
  if (PadraoPorProduto) return QStringLiteral("CLT.CODPROD = ") + produto;
  QString c = QStringLiteral("CLT.CODGRUPOPROD IN (") + aliasPro + QStringLiteral(".CODGRUPOPROD");
  for (int i = 0; i < 5; ++i)
    c += QStringLiteral(", (%1.CODGRUPOPROD / %2) * %2").arg(aliasPro).arg(Graus.value(i, 1));
  return c + QLatin1Char(')');
}

void TdmLaudoArmazem::GravaLaudo(qint64 nuCll, const QString& sets, const QList<QPair<QString, QVariant>>& valores) {
  conv::Binds b{{QStringLiteral("NUCLL"), conv::Int(nuCll)},
                {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                {QStringLiteral("DHALTER"), conv::DataHora(dm_.DataHoraServidor())}};
  for (const auto& [nome, v] : valores)
    b.append({nome, db::BoundValue{v, v.typeId() == QMetaType::QDateTime ? db::FieldType::DateTime : db::FieldType::Unknown}});
  C().ExecSQL(QStringLiteral("UPDATE TGACLL SET ") + sets +
                  QStringLiteral(", CODUSU = :CODUSU, DHALTER = :DHALTER WHERE NUCLL = :NUCLL"),
              b);
}

QList<QVariantMap> TdmLaudoArmazem::ItensComPadrao(qint64 nuNota) {
  return conv::Linhas(
      C(),
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, COALESCE((SELECT MAX(CLL.NUCLL) FROM TGACLL CLL"
                     " WHERE CLL.NUNOTA = ITE.NUNOTA AND CLL.SEQUENCIA = ITE.SEQUENCIA AND CLL.STATUS = 'L'), 0) AS NUCLL"
                     " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"
                     " AND EXISTS (SELECT 1 FROM TGACLT CLT WHERE ") +
          CondicaoPadrao(QStringLiteral("PRO"), QStringLiteral("ITE.CODPROD")) +
          QStringLiteral(") ORDER BY 3 DESC, ITE.SEQUENCIA"),
      conv::Nota(nuNota));
}

QList<TResultadoLaudo> TdmLaudoArmazem::Resultados(qint64 nuCll) {
  QList<TResultadoLaudo> r;
  for (const TResultadoLaudo& x : TodosResultados(nuCll))
    if (x.TemPadrao) r << x;
  return r;
}

QList<TResultadoLaudo> TdmLaudoArmazem::TodosResultados(qint64 nuCll) {
  QList<TResultadoLaudo> r;
  const QList<QVariantMap> linhas = conv::Linhas(
      C(),
      QStringLiteral("SELECT CLR.CODCLC, CLR.RESULTADO, CLR.DESCONTAR, CLR.CODCLT, CLC.EXIGLIB, CLC.CODVINC, CLC.NOMECLC,"
                     " CLT.CODCLT AS PADRAO FROM TGACLR CLR JOIN TGACLC CLC ON CLC.CODCLC = CLR.CODCLC"
                     " LEFT JOIN TGACLT CLT ON CLT.CODCLT = CLR.CODCLT WHERE CLR.NUCLL = :NUCLL"
                     " ORDER BY CLC.ORDEM, CLR.CODCLC"),
      Um("NUCLL", nuCll));
  for (const QVariantMap& l : linhas) {
    TResultadoLaudo x;
    x.CodClc = static_cast<int>(conv::Inteiro(l, "CODCLC"));
    x.Resultado = NumeroResultado(l.value(QStringLiteral("RESULTADO")));
    x.Descontar = NumeroResultado(l.value(QStringLiteral("DESCONTAR"))).value_or(num::Decimal());
    x.CodClt = static_cast<int>(conv::Inteiro(l, "CODCLT"));
    x.ExigLib = conv::Texto(l, "EXIGLIB");
    x.CodVinc = static_cast<int>(conv::Inteiro(l, "CODVINC"));
    x.NomeClc = conv::Texto(l, "NOMECLC");
    x.TemPadrao = !conv::Nulo(l.value(QStringLiteral("PADRAO")));
    r << x;
  }
  return r;
}

// ---- approval ---------------------------------------------------------------------------

bool TdmLaudoArmazem::LaudosAprovados(qint64 nuNota) {
  const QList<QVariantMap> itens = ItensComPadrao(nuNota);
  // Without a report the note passes when the settings allow confirming
  // without one; items that have a report are still checked.
  bool resultado = ConfSemLaudo;
  for (const QVariantMap& item : itens) {
    const qint64 nuCll = conv::Inteiro(item, "NUCLL");
    if (nuCll == 0) {
      if (ConfSemLaudo) continue;
      throw Exception(kSemLaudo.arg(conv::Inteiro(item, "CODPROD")));
    }
    resultado = LaudoAprovado(nuCll);
    if (!resultado) break;
  }
  return resultado;
}

bool TdmLaudoArmazem::LaudoAprovado(qint64 nuCll) {
  const QVariantMap laudo = Laudo(nuCll);
  if (laudo.isEmpty()) throw Exception(kLaudoNaoEncontrado);
  if (LaudoTemLiberacao(nuCll)) {
    ValidaLiberacaoLaudo(nuCll);
    return true;
  }
  const QString aprovado = conv::Texto(laudo, "APROVADO");
  if (aprovado == QLatin1String("S")) return true;
  const QList<TResultadoLaudo> resultados = Resultados(nuCll);
  bool ok = !resultados.isEmpty();
  for (const TResultadoLaudo& r : resultados) {
    const QVariantMap lim = conv::Linha(
        C(), QStringLiteral("SELECT MINIMO, MAXIMO FROM TGACLI WHERE CODCLT = :CODCLT AND CODCLC = :CODCLC"),
        {{QStringLiteral("CODCLT"), conv::Int(r.CodClt)}, {QStringLiteral("CODCLC"), conv::Int(r.CodClc)}});
    const num::Decimal valor = r.Resultado.value_or(num::Decimal());
    if (lim.isEmpty() ||
        (!conv::Nulo(lim.value(QStringLiteral("MINIMO"))) && Dec(lim.value(QStringLiteral("MINIMO"))) > valor) ||
        (!conv::Nulo(lim.value(QStringLiteral("MAXIMO"))) && Dec(lim.value(QStringLiteral("MAXIMO"))) < valor)) {
      ok = false;
      break;
    }
  }
  if (ok && aprovado == QLatin1String("N")) GravaLaudo(nuCll, QStringLiteral("APROVADO = 'S'"), {});
  return ok;
}

// ---- releases ---------------------------------------------------------------------------

bool TdmLaudoArmazem::LaudoTemLiberacao(qint64 nuCll) {
  const QVariantMap laudo = Laudo(nuCll);
  if (laudo.isEmpty()) return false;
  return !LinhaLiberacao(C(), conv::Inteiro(laudo, "NUNOTA"), conv::Inteiro(laudo, "SEQUENCIA")).isEmpty();
}

void TdmLaudoArmazem::ValidaLiberacaoLaudo(qint64 nuCll) {
  const QVariantMap laudo = Laudo(nuCll);
  if (laudo.isEmpty()) return;
  const QVariantMap lib = LinhaLiberacao(C(), conv::Inteiro(laudo, "NUNOTA"), conv::Inteiro(laudo, "SEQUENCIA"));
  if (lib.isEmpty()) return;
  if (conv::Nulo(lib.value(QStringLiteral("DHLIB")))) throw Exception(kLiberacaoPendente);
  if (conv::Texto(lib, "REPROVADO") == QLatin1String("N") &&
      Dec(lib.value(QStringLiteral("VLRLIBERADO"))).Arredonda(4) < Dec(lib.value(QStringLiteral("VLRATUAL"))).Arredonda(4))
    throw Exception(QStringLiteral("Produto [ %1 ] está com uma liberação insuficiente.").arg(conv::Inteiro(laudo, "CODPROD")));
}

bool TdmLaudoArmazem::LiberacaoReprovada(qint64 nuCll) {
  const QVariantMap laudo = Laudo(nuCll);
  if (laudo.isEmpty()) return false;
  const QVariantMap lib = LinhaLiberacao(C(), conv::Inteiro(laudo, "NUNOTA"), conv::Inteiro(laudo, "SEQUENCIA"));
  return !lib.isEmpty() && conv::Texto(lib, "REPROVADO") == QLatin1String("S");
}

bool TdmLaudoArmazem::LiberacaoLaudoReprovada(qint64 nuNota) {
  for (const QVariantMap& item : ItensComPadrao(nuNota)) {
    const qint64 nuCll = conv::Inteiro(item, "NUCLL");
    if (nuCll == 0) {
      if (ConfSemLaudo) continue;
      throw Exception(kSemLaudo.arg(conv::Inteiro(item, "CODPROD")));
    }
    if (LiberacaoReprovada(nuCll)) return true;
  }
  return false;
}

bool TdmLaudoArmazem::LaudoExigeLiberacao(qint64 nuNota) {
  for (const QVariantMap& item : ItensComPadrao(nuNota)) {
    const qint64 nuCll = conv::Inteiro(item, "NUCLL");
    if (nuCll == 0) {
      if (ConfSemLaudo) continue;
      throw Exception(kSemLaudo.arg(conv::Inteiro(item, "CODPROD")));
    }
    if (ResultadoQueExigeLiberacao(TodosResultados(nuCll))) return true;
  }
  return false;
}

bool TdmLaudoArmazem::FaltaLiberacao(qint64 nuNota) {
  for (const QVariantMap& item : ItensComPadrao(nuNota)) {
    const qint64 nuCll = conv::Inteiro(item, "NUCLL");
    if (nuCll == 0) {
      if (ConfSemLaudo) continue;
      throw Exception(kSemLaudo.arg(conv::Inteiro(item, "CODPROD")));
    }
    if (!ResultadoQueExigeLiberacao(TodosResultados(nuCll))) continue;
    if (!LiberacaoConcedida(LinhaLiberacao(C(), nuNota, conv::Inteiro(item, "SEQUENCIA")))) return true;
  }
  return false;
}

void TdmLaudoArmazem::ApagaLiberacaoLaudo(qint64 nuCll) {
  const QVariantMap laudo = Laudo(nuCll);
  if (laudo.isEmpty()) return;
  C().ExecSQL(QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUNOTA AND TABELA = 'TGFITE' AND EVENTO = 38"
                             " AND SEQUENCIA = :SEQ"),
              {{QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(laudo, "NUNOTA"))},
               {QStringLiteral("SEQ"), conv::Int(conv::Inteiro(laudo, "SEQUENCIA"))}});
}

void TdmLaudoArmazem::SolicitaLiberacaoLaudo(qint64 nuCll, int sequencia) {
  ApagaLiberacaoLaudo(nuCll);
  const QVariantMap laudo = Laudo(nuCll);
  if (laudo.isEmpty()) return;
  const QList<TResultadoLaudo> resultados = TodosResultados(nuCll);
  QList<TResultadoLaudo> exigem, negativos;
  for (const TResultadoLaudo& r : resultados) {
    if (!r.Resultado) continue;
    if (r.ExigLib == QLatin1String("S") && r.Resultado->Sinal() > 0) exigem << r;
    if (r.ExigLib != QLatin1String("S") && r.Resultado->Sinal() < 0) negativos << r;
  }
  if (exigem.isEmpty()) return;
  if (exigem.size() > 1) throw Exception(QStringLiteral("Existem mais de uma característica que exige liberação."));
  if (negativos.isEmpty())
    throw Exception(QStringLiteral("Não foi digitado os valores negativos para as características fora dos padrões."));
  num::Decimal soma;
  QStringList lista;
  for (const TResultadoLaudo& r : negativos) {
    soma += r.Resultado->Abs();
    lista << r.Resultado->Abs().Texto() + QStringLiteral(" - ") + r.NomeClc;
  }
  const num::Decimal total = *exigem.first().Resultado;
  if (soma.Arredonda(4) != total.Arredonda(4))
    throw Exception(
        QStringLiteral("Soma dos valores desaprovados nas características não confere com o valor total informado."));
  double liberado = 0;
  if (!DmEst().VerificaLiberacao(conv::Inteiro(laudo, "NUNOTA"), 38, liberado, total.Valor(), 0, QStringLiteral("Est"),
                                 sequencia, lista.join(QLatin1Char('\n')), false))
    ui::ShowMessage(QStringLiteral("Aguardando Liberação de Características de Análises de Laudo."));
}

// ---- conference and the return note -----------------------------------------------------

void TdmLaudoArmazem::ConfereItensNota(qint64 nuNota) {
  C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = QTDNEG WHERE NUNOTA = :NUNOTA"
                             " AND COALESCE(USOPROD, ' ') <> 'S'"),
              conv::Nota(nuNota));
}

void TdmLaudoArmazem::AjustaConferenciaDevolucao(qint64 nuNota) {
  for (const QVariantMap& item : ItensComPadrao(nuNota)) {
    const qint64 nuCll = conv::Inteiro(item, "NUCLL");
    if (nuCll == 0) continue;
    const std::optional<TResultadoLaudo> r = ResultadoQueExigeLiberacao(TodosResultados(nuCll));
    if (!r || !LiberacaoReprovada(nuCll)) continue;
    C().ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = QTDNEG - :QTD WHERE NUNOTA = :NUNOTA"
                               " AND SEQUENCIA = :SEQ AND QTDNEG > :QTD"),
                {{QStringLiteral("QTD"), conv::NumDe(*r->Resultado)},
                 {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                 {QStringLiteral("SEQ"), conv::Int(conv::Inteiro(item, "SEQUENCIA"))}});
  }
}

qint64 TdmLaudoArmazem::GeraNotaDevolucao(qint64 nuNota) {
  const QString fim = QStringLiteral("que será usada para gerar a \"Nota de Devolução\" com a quantidade da análise.");
  const QVariantMap cab = conv::Linha(C(), QStringLiteral("SELECT CODTIPOPER, CODVEND FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                      conv::Nota(nuNota));
  if (cab.isEmpty())
    throw Exception(QStringLiteral("Características de Análises de Laudo não encontrou a nota ") + kDevolucao + fim);
  const QVariant destino = C().SelectValue(
      QStringLiteral("SELECT REP.CODCOLREST FROM TGFREP REP WHERE REP.CODTIPOPER = :TOP AND REP.TIPREST = 'D'"
                     " AND REP.RESTRICAO = 'S' AND EXISTS (SELECT 1 FROM TGFTOP T WHERE T.CODTIPOPER = REP.CODCOLREST"
                     " AND T.TIPMOV = 'E') ORDER BY REP.CODCOLREST"),
      Um("TOP", conv::Inteiro(cab, "CODTIPOPER")));
  if (conv::Nulo(destino))
    throw Exception(QStringLiteral("Características de Análises de Laudo não encontrou nas restrições da TOP, o código "
                                   "da TOP de Destino") +
                    kDevolucao + QStringLiteral("que será usado para gerar a \"Nota de Devolução\" com a quantidade da análise."));
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFTOP WHERE CODTIPOPER = :TOP"), Um("TOP", destino.toLongLong()))
          .toInt() == 0)
    throw Exception(QStringLiteral("Características de Análises de Laudo não encontrou a TOP que está definida nas "
                                   "restrições da TOP, ") +
                    kDevolucao + QStringLiteral("para gerar a \"Nota de Devolução\" com a quantidade da análise."));
  TdmFaturamento& fat = DmFaturamento(dm_);
  fat.DefineTOPDestino(destino.toInt());
  fat.DefineDataSaida(0);
  fat.DefineSerieDestino(SerieDevConf);
  fat.DefineVendedor(static_cast<int>(conv::Inteiro(cab, "CODVEND")));
  TOpcoesFatura opcoes;
  opcoes.NuNota = nuNota;
  opcoes.TipoOrigem = QStringLiteral("C");
  opcoes.TipoDestino = QStringLiteral("E");
  const qint64 nova = fat.Fatura(TSelecaoFaturamento::Pedido(nuNota), opcoes);
  if (nova > 0)
    ui::ShowMessage(QStringLiteral("Características de Análises de Laudo") + kDevolucao +
                    QStringLiteral("gerou a \"Nota de Devolução\" com número único igual a ") + QString::number(nova) +
                    kDevolucao + QStringLiteral("com a quantidade da análise."));
  return nova > 0 ? nova : 0;
}

qint64 TdmLaudoArmazem::GeraDevolucaoLaudo(qint64 nuNota) {
  // A release still undecided or too small stops the confirmation; only a
  // rejected one sends the quantity back.
  for (const QVariantMap& item : ItensComPadrao(nuNota)) {
    const qint64 nuCll = conv::Inteiro(item, "NUCLL");
    if (nuCll == 0 || !ResultadoQueExigeLiberacao(TodosResultados(nuCll))) continue;
    if (!LaudoTemLiberacao(nuCll)) throw Exception(kLiberacaoPendente);
    ValidaLiberacaoLaudo(nuCll);
  }
  if (!LiberacaoLaudoReprovada(nuNota)) return 0;
  ConfereItensNota(nuNota);
  AjustaConferenciaDevolucao(nuNota);
  return GeraNotaDevolucao(nuNota);
}

// ---- weights ----------------------------------------------------------------------------

num::Decimal TdmLaudoArmazem::PesoDescontar(qint64 nuNota, num::Decimal peso) {
  const qint64 nuCll =
      C().SelectValue(QStringLiteral("SELECT MAX(NUCLL) FROM TGACLL WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toLongLong();
  num::Decimal total;
  if (nuCll == 0) return total;
  // A parent characteristic's result is the sum of its linked ones: only
  // the rows without a parent count, each discount in whole units.
  for (const TResultadoLaudo& r : Resultados(nuCll)) {
    if (r.CodVinc != 0) continue;
    const num::Decimal base = DescontoCascata ? peso - total : peso;
    total += base.Percentual(r.Descontar).Arredonda(0);
  }
  return total;
}

void TdmLaudoArmazem::GravaPesosClassificacao(qint64 nuNota, qint64 notaRomaneio, num::Decimal pesoBruto,
                                              num::Decimal tara) {
  const qint64 nuCll =
      C().SelectValue(QStringLiteral("SELECT MAX(NUCLL) FROM TGACLL WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toLongLong();
  if (nuCll == 0) return;
  GravaLaudo(nuCll, QStringLiteral("PESOBRUTO = :PB, TARA = :TARA, NOTAROMANEIO = :ROM"),
             {{QStringLiteral("PB"), pesoBruto.Valor()},
              {QStringLiteral("TARA"), tara.Valor()},
              {QStringLiteral("ROM"), notaRomaneio}});
}

QString TdmLaudoArmazem::PreparaFormulaPesoDescontar(const QString& formula, int codTdc, num::Decimal resultado) {
  if (!formula.contains(QLatin1String("PesoDescontar"))) return formula;
  QString f = formula;
  return f.replace(QStringLiteral("PesoDescontar"),
                   QStringLiteral("PesoDescontar(%1,%2)").arg(codTdc).arg(resultado.Texto()));
}

// ---- seed lots --------------------------------------------------------------------------

bool TdmLaudoArmazem::LaudoItemConforme(qint64 nuNota, int sequencia) {
  conv::Binds b = conv::Nota(nuNota);
  QString sql = QStringLiteral("SELECT DISTINCT COALESCE(STATUS, ' ') AS STATUS FROM TGFLSE WHERE NUNOTA = :NUNOTA AND TIPO = 'C'");
  if (sequencia != -1) {
    sql += QStringLiteral(" AND SEQUENCIA = :SEQ");
    b.append({QStringLiteral("SEQ"), conv::Int(sequencia)});
  }
  const QVariantMap l = conv::Linha(C(), sql + QStringLiteral(" ORDER BY 1"), b);
  return !l.isEmpty() && conv::Texto(l, "STATUS") == QLatin1String("S");
}

void TdmLaudoArmazem::PurezaGerminacao(qint64 nuNota, double& pureza, double& germinacao) {
  const QList<QVariantMap> linhas = conv::Linhas(
      C(),
      QStringLiteral("SELECT LSE.TIPO, LSE.PERCPUREZA, LSE.PERCGERMIN FROM TGFVAR VAR JOIN TGFLSE LSE ON"
                     " LSE.NUNOTA = VAR.NUNOTAORIG AND LSE.SEQUENCIA = VAR.SEQUENCIAORIG"
                     " WHERE VAR.NUNOTA = :NUNOTA AND LSE.TIPO = 'C'"
                     " UNION ALL SELECT LSE.TIPO, LSE.PERCPUREZA, LSE.PERCGERMIN FROM TGFVAR VAR JOIN TGFLSE LSE ON"
                     " LSE.NUNOTA = VAR.NUNOTA AND LSE.SEQUENCIA = VAR.SEQUENCIA"
                     " WHERE VAR.NUNOTA = :NUNOTA AND LSE.TIPO = 'I' AND LSE.STATUS = 'S'"
                     " UNION ALL SELECT LSE.TIPO, LSE.PERCPUREZA, LSE.PERCGERMIN FROM TGFVAR VAR JOIN TGFLSE LSE ON"
                     " LSE.NUNOTA = VAR.NUNOTA AND LSE.SEQUENCIA = VAR.SEQUENCIA"
                     " WHERE VAR.NUNOTA = :NUNOTA AND LSE.TIPO = 'P' ORDER BY 1 DESC"),
      conv::Nota(nuNota));
  const QString numero = QString::number(nuNota);
  if (linhas.isEmpty()) throw Exception(QStringLiteral("Não encontrado laudos para o romaneio ") + numero);
  if (conv::Texto(linhas.first(), "TIPO") == QLatin1String("P")) {
    pureza = conv::Numero(linhas.first(), "PERCPUREZA");
    germinacao = conv::Numero(linhas.first(), "PERCGERMIN");
    return;
  }
  bool campo = false, interno = false;
  for (const QVariantMap& l : linhas) {
    campo = campo || conv::Texto(l, "TIPO") == QLatin1String("C");
    interno = interno || conv::Texto(l, "TIPO") == QLatin1String("I");
  }
  if (!campo) throw Exception(QStringLiteral("Não encontrado laudo de CAMPO para o romaneio ") + numero);
  if (!interno) throw Exception(QStringLiteral("Não encontrado laudo INTERNO conforme para o romaneio ") + numero);
  const num::Decimal p = (num::Decimal::De(conv::Numero(linhas[0], "PERCPUREZA")) +
                          num::Decimal::De(conv::Numero(linhas[1], "PERCPUREZA"))) / num::Decimal::Inteiro(2);
  const num::Decimal g = (num::Decimal::De(conv::Numero(linhas[0], "PERCGERMIN")) +
                          num::Decimal::De(conv::Numero(linhas[1], "PERCGERMIN"))) / num::Decimal::Inteiro(2);
  pureza = p.Valor();
  germinacao = g.Valor();
}

void RegistraDmLaudoArmazem(TDmTSI& dm) {
  RegistroDmLaudo::Registra([&dm] { return new TdmLaudoArmazem(dm, QCoreApplication::instance()); });
}
