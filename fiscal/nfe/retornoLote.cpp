// The result of a batch fetched from the tax authority and applied to each
// note (approved, denied, rejected, duplicity), the handling of a denied
// note, the check of the TOP a note moves to and the pending-return copies.
#include <QRegularExpression>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "fiscal/nfe/aposAprovacao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "fiscal/nfe/loteNFe.h"
#include "fiscal/nfe/transacaoNFe.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace retornoLote {

const QString kQuebra = QStringLiteral("\n\r");

// The row copied into the same table with the values given in place of its
// own (the column names are the table's own, read from the row).
void InsereCopia(db::Connection& c, const QString& tabela, const QVariantMap& linha) {
  QStringList colunas, marcas;
  conv::Binds binds;
  int i = 0;
  for (auto it = linha.cbegin(); it != linha.cend(); ++it, ++i) {
    const QString p = QStringLiteral("P%1").arg(i);
    colunas << it.key();
    marcas << QLatin1Char(':') + p;
    binds.append({p, db::BoundValue{it.value(), db::FieldType::Unknown}});
  }
  c.ExecSQL(QStringLiteral("INSERT INTO ") + tabela + QStringLiteral(" (") + colunas.join(QStringLiteral(", ")) +
                QStringLiteral(") VALUES (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')'),
            binds);
}

// Why an approval or a denial of the note with access key `chave` cannot be
// taken from the return (empty when it can): the return must name the note's
// own key and carry a protocol number of the layout's form (15 digits).
// Anything else (another note's key, no protocol, a garbled one, a reply cut
// after the status code) leaves the note awaiting its return.
QString RecusaDecisao(const QString& chave, const QString& chNFe, const QString& nProt) {
  static const QRegularExpression chaveValida(QStringLiteral("^\\d{44}$"));
  static const QRegularExpression protocoloValido(QStringLiteral("^\\d{15}$"));
  if (!chaveValida.match(chave).hasMatch() || chNFe.trimmed() != chave)
    return QStringLiteral("Retorno não aceito: a chave de acesso do retorno (%1) não é a da nota; a nota continua "
                          "aguardando retorno.")
        .arg(chNFe.trimmed().left(60));
  if (!protocoloValido.match(nProt.trimmed()).hasMatch())
    return QStringLiteral("Retorno não aceito: número de protocolo inválido (%1); a nota continua aguardando "
                          "retorno.")
        .arg(nProt.trimmed().left(20));
  return QString();
}

}  // namespace retornoLote
}  // namespace

void TLotesNFe::ConsultaRetornoLote(qint64 nuLote, const QString& numReceb, QStringList* memo, const QStringList& pares,
                                    const QString& tMed) {
  using namespace retornoLote;
  if (pares.isEmpty()) return;
  auto nota = [](const QString& par) { return par.mid(par.indexOf(QLatin1Char('=')) + 1).trimmed().toLongLong(); };
  auto chave = [](const QString& par) { return par.left(par.indexOf(QLatin1Char('='))).trimmed(); };
  if (!nfe_.AbreNota(nota(pares.first()))) return;
  db::Connection& c = dm_.dba;
  nfe_.AbreEmpresa(static_cast<int>(conv::Inteiro(*nfe_.queTGFCAB, "CODEMP")));
  nfe_.ValidaCNPJEmitente();
  const TServidorNFe::TRoteamento rota =
      nfe_.Servidor().RoteamentoServico(conv::Inteiro(*nfe_.queTGFCAB, "TPEMISNFE") != 3);
  QString nRec = numReceb.trimmed(), media = tMed.trimmed();
  if (nRec.isEmpty()) {
    nRec = c.SelectValue(QStringLiteral("SELECT NUMRECEB FROM TGFLNF WHERE NULOTE = :NULOTE"),
                         {{QStringLiteral("NULOTE"), conv::Int(nuLote)}})
               .toString()
               .trimmed();
    media = QStringLiteral("1");
  }
  if (nRec.isEmpty())
    throw Exception(QStringLiteral("Retorno do Processamento de Notas por Lote: \"nfeRetRecepcao\".") + kQuebra +
                    QStringLiteral("Lote não possui o número do recebimento."));
  if (media.isEmpty()) media = QStringLiteral("1");
  struct Fecha {
    TLigacaoServidorNFe& l;
    ~Fecha() { l.DesconectaServidor(); }
  } fecha{nfe_.Servidor().Ligacao};
  nfe_.Servidor().Ligacao.DesconectaServidor();
  const QString ambiente = conv::Texto(*nfe_.queTSIEmp, "NFE");
  const QString pedido = nfe_.Servidor().MontaPedido(
      QStringLiteral("nfeRetRecepcao"), rota.uf,
      QStringLiteral(";idLote=%1;nRec=%2;tMed=%3").arg(nuLote).arg(nRec, media), rota.opcaoEnvio, false,
      nfe_.Servidor().RaizDocumento(QStringLiteral("consReciNFe")) + QStringLiteral("><tpAmb>") + ambiente +
          QStringLiteral("</tpAmb><nRec>") + nRec + QStringLiteral("</nRec></consReciNFe>"));
  if (pedido.size() > kTamanhoMaximoNFe)
    throw Exception(QStringLiteral("XML gerado para o serviço \"nfeRetRecepcao\" está muito grande. O tamanho máximo "
                                   "permitido é de %1 caracteres.")
                        .arg(kTamanhoMaximoNFe));
  const QStringList resposta = LinhasResposta(nfe_.Servidor().Ligacao.Executa(pedido, true));
  if (resposta.isEmpty())
    throw Exception(QStringLiteral("Servidor de Nota Fiscal Eletrônica não respondeu. \"nfeRetRecepcao\"."));
  if (!ValorResposta(resposta, QStringLiteral("erro")).isEmpty()) {
    QStringList linhas;
    FormataErros(resposta, linhas);
    if (!memo)
      throw Exception(QStringLiteral("Erro(s) no serviço de Consulta Recebimento de Nota.") + kQuebra + kQuebra +
                      linhas.join(kQuebra));
    *memo = linhas;
    return;
  }
  auto valor = [&](const QString& nome) { return ValorResposta(resposta, nome); };
  if (AntesDeAplicarRetorno) AntesDeAplicarRetorno();
  TResumoRetorno r;
  TTransacaoNFe tr(c);
  QStringList& rel = r.Relatorio;
  rel << QStringLiteral("Resposta do serviço de Consulta Processamento de Lote")
      << QStringLiteral("Identificação do ambiente ...................: ") + valor(QStringLiteral("tpAmb"))
      << QStringLiteral("Versão do aplicativo que processou a consulta: ") + valor(QStringLiteral("verAplic"))
      << QStringLiteral("Número do recebimento do lote ...............: ") + valor(QStringLiteral("nRec"))
      << QStringLiteral("Código do status da resposta ................: ") + valor(QStringLiteral("cStat"))
      << QStringLiteral("Descrição do status da resposta .............: ") + valor(QStringLiteral("xMotivo"))
      << QStringLiteral("Código da UF que atendeu a solicitação ......: ") + valor(QStringLiteral("cUF")) << QString();
  const QString zeros(44, QLatin1Char('0'));
  if (!valor(zeros + QStringLiteral(".cStat")).isEmpty()) {
    auto z = [&](const char* k) { return valor(zeros + QLatin1Char('.') + QString::fromLatin1(k)); };
    const QDateTime dh = TdmNFEFiscal::DataHoraRecebimento(z("dhRecbto"));
    rel << QStringLiteral("ERRO NÃO CATALOGADO")
        << QStringLiteral("Identificação do ambiente ...................: ") + z("tpAmb")
        << QStringLiteral("Versão do aplicativo que processou a consulta: ") + z("verAplic")
        << QStringLiteral("Chave de acesso .............................: ") + z("chNFe")
        << QStringLiteral("Data e hora de processamento ................: ") +
               (dh.isValid() ? dh.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : z("dhRecbto"))
        << QStringLiteral("Número do protocolo .........................: ") + z("nProt")
        << QStringLiteral("Código do status da resposta ................: ") + z("cStat")
        << QStringLiteral("Descrição do status da resposta .............: ") + z("xMotivo") << QString();
  }
  const int statusLote = valor(QStringLiteral("cStat")).toInt();
  QStringList duplicidade, imprevistas, interrompidas;
  QList<qint64> aprovadasAgora;
  const QString versao = QStringLiteral("versao=\"") + nfe_.VersaoLeiaute(QStringLiteral("enviNFe")) + QLatin1Char('"');
  auto ocorrencia = [&](qint64 nuNota, const QString& texto) {
    const TDateTime agora = nfe_.Relogio();
    nfe_.ParametrosOcorrencia =
        TdmNFEFiscal::TOcorrencia{nuNota, 0, std::floor(agora), HoraToInt(agora), dm_.CodUsuLogado, texto};
    nfe_.InsereOcorrencia();
  };
  for (const QString& par : pares) {
    const qint64 nuNota = nota(par);
    const QString ch = chave(par);
    auto v = [&](const char* k) { return valor(ch + QLatin1Char('.') + QString::fromLatin1(k)); };
    try {
      db::Transaction sp(c);
      QStringList linhas{QStringLiteral("Resposta do serviço de Consulta Recebimento de Nota")};
      const QDateTime dh = TdmNFEFiscal::DataHoraRecebimento(v("dhRecbto"));
      linhas << QStringLiteral("Número Único da Nota ........................: ") + QString::number(nuNota)
             << QStringLiteral("Identificação do ambiente ...................: ") + v("tpAmb")
             << QStringLiteral("Versão do aplicativo que processou a consulta: ") + v("verAplic")
             << QStringLiteral("Chave de acesso .............................: ") + v("chNFe")
             << QStringLiteral("Data e hora de processamento ................: ") + TdmNFEFiscal::TextoDataHora(dh)
             << QStringLiteral("Número do protocolo .........................: ") + v("nProt")
             << QStringLiteral("Código do status da resposta ................: ") + v("cStat")
             << QStringLiteral("Descrição do status da resposta .............: ") + v("xMotivo") << QString();
      bool ok = false;
      int status = v("cStat").toInt(&ok);
      if (!ok || status == 0) status = statusLote;
      // The note under its lock, read again: a note another fetch already
      // settled changes nothing here.
      const QList<QVariantMap> lida = conv::Linhas(
          c,
          QStringLiteral("SELECT NUMNOTA, STATUSNFE, CODEMP, CODPARC, TIPMOV, TPEMISNFE FROM TGFCAB WHERE NUNOTA = "
                         ":NUNOTA") +
              c.GetDialect().RowLockSql(),
          conv::Nota(nuNota), true);
      if (lida.isEmpty() || conv::Em(conv::Texto(lida.first(), "STATUSNFE"), "D,A")) {
        sp.Commit();
        continue;
      }
      if (AposLerNotaRetorno) AposLerNotaRetorno(nuNota);
      const QVariantMap& cab = lida.first();
      conv::Binds b = conv::Nota(nuNota);
      b.append({QStringLiteral("DANFE"), conv::Int(conv::Inteiro(cab, "NUMNOTA"))});
      const QString condicao = QStringLiteral(" WHERE NUNOTA = :NUNOTA AND COALESCE(STATUSNFE, ' ') NOT IN ('A', 'D')");
      const int classe = ClasseStatus(QString::number(status));
      auto protocolo = [&](const QString& letra) {
        conv::Binds p = b;
        p.append({QStringLiteral("NUMPROTOC"), conv::Txt(v("nProt"))});
        p.append({QStringLiteral("DHPROTOC"), {dh.isValid() ? QVariant(dh) : QVariant(), db::FieldType::DateTime}});
        return c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET DANFE = :DANFE, NUMPROTOC = :NUMPROTOC, DHPROTOC = "
                                        ":DHPROTOC, STATUSNFE = '") +
                             letra + QLatin1Char('\'') + condicao,
                         p) == 1;
      };
      auto guardaProtocolo = [&] {
        QString xml = v("xmlprot");
        xml.replace(QStringLiteral("_&CR&_"), QStringLiteral("\r")).replace(QStringLiteral("_&LF&_"), QStringLiteral("\n"));
        nfe_.GravaXMLProcessado(nuNota, ch, xml, QStringLiteral("XMLPROTAUTNOT"), versao);
      };
      const QString recusa = classe == 1 || classe == 11 ? RecusaDecisao(ch, v("chNFe"), v("nProt")) : QString();
      if (!recusa.isEmpty()) {
        // Not taken as the authority's decision: the note stays as it is,
        // counted and listed as an answer not foreseen, and logged.
        linhas << recusa;
        ++r.Imprevistas;
        imprevistas << QString::number(nuNota);
        ocorrencia(nuNota, linhas.join(QStringLiteral("\r\n")));
      } else if (classe == 1) {
        if (protocolo(QStringLiteral("A"))) {
          ++r.Aprovadas;
          aprovadasAgora << nuNota;
          guardaProtocolo();
        }
      } else if (classe == 12 && status == 204) {
        duplicidade << par;
        sp.Commit();
        continue;
      } else if (classe == 12) {
        if (c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET DANFE = :DANFE, STATUSNFE = 'R'") + condicao, b) == 1) {
          ++r.Rejeitadas;
          ocorrencia(nuNota, linhas.join(QStringLiteral("\r\n")));
        }
      } else if (classe == 11) {
        TrataNotaDenegada(nuNota);
        if (protocolo(QStringLiteral("D"))) {
          ++r.Denegadas;
          nfe_.Vizinhos().ZeraICMS(static_cast<int>(conv::Inteiro(cab, "CODEMP")), nuNota,
                                   static_cast<int>(conv::Inteiro(cab, "TPEMISNFE")), conv::Texto(cab, "TIPMOV"),
                                   nfe_.SimplesParceiro(conv::Inteiro(cab, "CODPARC")), true);
          guardaProtocolo();
        }
      } else {
        c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET DANFE = :DANFE") + condicao, b);
        ++r.Imprevistas;
        linhas << QStringLiteral("Código do retorno não previsto. ") + QString::number(status);
        imprevistas << QString::number(nuNota);
      }
      rel << linhas << QString();
      sp.Commit();
    } catch (const std::exception& e) {
      ++r.Interrompidas;
      interrompidas << QString::number(nuNota);
      ocorrencia(nuNota, QStringLiteral("Erro ao buscar autorização de NF-e. Motivo: ") +
                             QString::fromUtf8(e.what()).left(3900));
    }
  }
  tr.Encerra();
  nfe_.GravaOcorrencias(memo, false);
  nfe_.memTGFACT->EmptyTable();

  // Duplicity: the situation query decides.
  for (const QString& par : duplicidade) {
    const qint64 nuNota = nota(par);
    const QString ch = chave(par);
    auto v = [&](const char* k) { return valor(ch + QLatin1Char('.') + QString::fromLatin1(k)); };
    try {
      if (!nfe_.AbreNota(nuNota)) continue;
      nfe_.AbreEmpresa(static_cast<int>(conv::Inteiro(*nfe_.queTGFCAB, "CODEMP")));
      if (!nfe_.ConsultaSituacaoNFe(nuNota, memo, false))
        throw Exception(QStringLiteral("Falha na tentativa de consultar na SEFAZ a nota rejeitada por Duplicidade de "
                                       "NF-e."));
      ++r.Aprovadas;
      if (nfe_.AbreNota(nuNota) && conv::Texto(*nfe_.queTGFCAB, "STATUSNFE") == QLatin1String("A"))
        aprovadasAgora << nuNota;
    } catch (const std::exception& e) {
      const QStringList linhas{
          QStringLiteral("Resposta do serviço de Consulta Recebimento de Nota"),
          QStringLiteral("Número Único da Nota ........................: ") + QString::number(nuNota),
          QStringLiteral("Identificação do ambiente ...................: ") + v("tpAmb"),
          QStringLiteral("Versão do aplicativo que processou a consulta: ") + v("verAplic"),
          QStringLiteral("Chave de acesso .............................: ") + v("chNFe"),
          QStringLiteral("Data e hora de processamento ................: ") +
              TdmNFEFiscal::TextoDataHora(TdmNFEFiscal::DataHoraRecebimento(v("dhRecbto"))),
          QStringLiteral("Número do protocolo .........................: ") + v("nProt"),
          QStringLiteral("Código do status da resposta ................: ") + v("cStat"),
          QStringLiteral("Descrição do status da resposta .............: ") + v("xMotivo"),
          QString(),
          QString::fromUtf8(e.what())};
      rel << linhas;
      db::Transaction t(c);
      c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET DANFE = NUMNOTA, STATUSNFE = 'R' WHERE NUNOTA = :NUNOTA AND "
                               "COALESCE(STATUSNFE, ' ') NOT IN ('A', 'D')"),
                conv::Nota(nuNota));
      ++r.Rejeitadas;
      ocorrencia(nuNota, linhas.join(QStringLiteral("\r\n")));
      t.Commit();
    }
  }
  nfe_.GravaOcorrencias(memo, false);
  nfe_.memTGFACT->EmptyTable();

  // The actions after approval, only for the notes this fetch approved: a
  // second fetch of the same batch repeats none of them.
  for (qint64 nuNota : aprovadasAgora) {
    if (!nfe_.UsaNFe(nuNota) || conv::Texto(*nfe_.queTGFCAB, "STATUSNFE") != QLatin1String("A")) continue;
    const qint64 tpEmis = conv::Inteiro(*nfe_.queTGFCAB, "TPEMISNFE");
    if (tpEmis == 2 || tpEmis == 4) continue;
    nfe_.ProcessosAposAprovacao(nuNota);
  }
  for (qint64 nuNota : aprovadasAgora) {
    try {
      nfe_.Vizinhos().EnviaEmailXML(nfe_, nuNota);
    } catch (const std::exception& e) {
      nfe_.AdicionaOcorrencia(nuNota,
                              QStringLiteral("Buscar Autorização de NF-e: ") + QString::fromUtf8(e.what()).left(4000));
    }
  }
  nfe_.GravaOcorrencias(memo, false);
  nfe_.MostraErrosProcessos();
  nfe_.memTGFACT->EmptyTable();

  // The summary.
  r.Vermelho = r.Rejeitadas > 0 || r.Denegadas > 0 || r.Imprevistas > 0 || r.Interrompidas > 0;
  r.Janela << QStringLiteral("Retorno do Processamento de Notas por Lote")
           << QStringLiteral("Total de Notas Autorizadas: %1").arg(r.Aprovadas)
           << QStringLiteral("Total de Notas Rejeitadas: %1").arg(r.Rejeitadas)
           << QStringLiteral("Total de Notas Denegadas: %1").arg(r.Denegadas)
           << QStringLiteral("Total de Notas com Resposta não prevista: %1").arg(r.Imprevistas)
           << QStringLiteral("Total de Notas com Atualizaçao interrompida: %1").arg(r.Interrompidas)
           << QStringLiteral(" ");
  if (r.Imprevistas > 0)
    rel << QStringLiteral("NUNOTA de notas com \"Resposta não prevista\": ") + imprevistas.join(QLatin1Char(',')) +
               QLatin1Char(',')
        << QStringLiteral(" ");
  if (r.Interrompidas > 0)
    rel << QStringLiteral("NUNOTA de notas com \"atualizaçao interrompida\": ") +
               interrompidas.join(QLatin1Char(',')) + QLatin1Char(',')
        << QStringLiteral(" ");
  ResumoRetorno = r;
  const bool mostra = memo || r.Imprevistas > 0 || r.Interrompidas > 0;
  if (memo) {
    // The totals above the report, a line each, as the summary window shows them.
    *memo = r.Janela + rel;
  }
  if (mostra) {
    if (MostraResumoRetorno)
      MostraResumoRetorno(ResumoRetorno);
    else if (TdmNFEFiscal::JanelaMensagens)
      TdmNFEFiscal::JanelaMensagens(r.Janela + rel, r.Vermelho);
    else
      ui::ShowMessage((r.Janela + rel).join(QStringLiteral("\r\n")));
  }
}

// ---- a denied note -------------------------------------------------------------------------------

void TLotesNFe::ValidaTOPDestino(int codTipOperNota, int codTipOperDestino, const QString& prefixo) {
  auto recusa = [&](const QString& padrao) {
    throw Exception(QString(padrao).arg(prefixo).arg(codTipOperNota));
  };
  if (codTipOperDestino == 0) recusa(QStringLiteral("%1. Cadastro da TOP %2 deve ter uma TOP informada."));
  const QList<QVariantMap> versoes = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT DHALTER, ATUALEST, ATUALESTMP, ATUALFIN FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER "
                     "ORDER BY DHALTER DESC"),
      {{QStringLiteral("CODTIPOPER"), conv::Int(codTipOperDestino)}}, true);
  if (versoes.isEmpty()) recusa(QStringLiteral("%1. Cadastro da TOP %2 não possui uma TOP válida."));
  const QVariantMap& top = versoes.first();
  if (conv::Texto(top, "ATUALEST") != QLatin1String("N"))
    recusa(QStringLiteral("%1. Cadastro da TOP %2, a TOP informada não pode atualizar estoque."));
  if (conv::Inteiro(top, "ATUALESTMP") != 0)
    recusa(QStringLiteral("%1. Cadastro da TOP %2, a TOP informada não pode atualizar estoque de Matéria Prima."));
  if (conv::Inteiro(top, "ATUALFIN") != 0)
    recusa(QStringLiteral("%1. Cadastro da TOP %2, a TOP informada não pode atualizar financeiro."));
  VersaoTOPDestino = os::FromQDateTime(top.value(QStringLiteral("DHALTER")).toDateTime());
}

bool TLotesNFe::TrataNotaDenegada(qint64 nuNota) {
  db::Connection& c = dm_.dba;
  if (!nfe_.AbreNota(nuNota)) throw Exception(QStringLiteral("Nota não foi encontrada."));
  const int codTipOper = static_cast<int>(conv::Inteiro(*nfe_.queTGFCAB, "CODTIPOPER"));
  qint64 alvo = conv::InteiroOpcional(*nfe_.queTGFTOP, "CODTIPOPERDENEG");
  if (alvo == 0) alvo = dm_.ParamInteiro(QStringLiteral("TOPNFEDENEG"));
  ValidaTOPDestino(codTipOper, static_cast<int>(alvo), QStringLiteral("Nota Denegada"));
  // A title settled or renegotiated keeps the note as it is: deleting it
  // would leave its bank movements without a title.
  const qint64 fechados =
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND (DHBAIXA IS NOT NULL OR "
                                   "COALESCE(NURENEG, 0) <> 0 OR COALESCE(VLRBAIXA, 0) <> 0)"),
                    conv::Nota(nuNota))
          .toLongLong();
  if (fechados > 0)
    throw Exception(QStringLiteral("Nota Denegada. A nota de número único %1 tem títulos baixados ou renegociados; "
                                   "desfaça-os antes de tratar a denegação.")
                        .arg(nuNota));
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = :CODTIPOPER, DHTIPOPER = :DHTIPOPER WHERE NUNOTA = :NUNOTA"),
            {{QStringLiteral("CODTIPOPER"), conv::Int(alvo)},
             {QStringLiteral("DHTIPOPER"), conv::DataHora(VersaoTOPDestino)},
             {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // Every link of the items to a served origin item of a confirmed note.
  c.ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = 0 WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND "
                           "QTDATENDIDA > 0 AND EXISTS (SELECT 1 FROM TGFITE ORI JOIN TGFCAB CAB ON CAB.NUNOTA = "
                           "ORI.NUNOTA WHERE ORI.NUNOTA = TGFVAR.NUNOTAORIG AND ORI.SEQUENCIA = TGFVAR.SEQUENCIAORIG "
                           "AND ORI.QTDENTREGUE > 0 AND CAB.STATUSNOTA = 'L')"),
            conv::Nota(nuNota));
  c.ExecSQL(QStringLiteral("UPDATE TGFITE SET ATUALESTOQUE = 0 WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND "
                           "COALESCE(ATUALESTOQUE, 0) <> 0"),
            conv::Nota(nuNota));
  c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUNOTA = :NUNOTA AND DHBAIXA IS NULL"), conv::Nota(nuNota));
  nfe_.AbreNota(nuNota);
  return true;
}

// ---- pending return --------------------------------------------------------------------------------

void TLotesNFe::MarcaPendenteRetorno(const QStringList& notas, QString& resultado) {
  using namespace retornoLote;
  resultado.clear();
  if (notas.isEmpty()) return;
  db::Connection& c = dm_.dba;
  const TDateTime agora = nfe_.Relogio();
  db::Transaction t(c);
  for (const QString& texto : notas) {
    const qint64 nuNota = texto.trimmed().toLongLong();
    if (!nfe_.UsaNFe(nuNota)) continue;
    // The note under its lock, read again.
    const QList<QVariantMap> lidas =
        conv::Linhas(c, QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
                     conv::Nota(nuNota), true);
    if (lidas.isEmpty() || conv::Texto(lidas.first(), "STATUSNFE") != QLatin1String("E")) continue;
    QVariantMap copia = lidas.first();
    const int codTipOper = static_cast<int>(conv::Inteiro(copia, "CODTIPOPER"));
    qint64 alvo = conv::InteiroOpcional(*nfe_.queTGFTOP, "CODTIPOPERPENRET");
    if (alvo == 0) alvo = dm_.ParamInteiro(QStringLiteral("TOPNFEPENRET"));
    ValidaTOPDestino(codTipOper, static_cast<int>(alvo), QStringLiteral("Nota Aguardando Autoriz"));
    const qint64 novo = dm_.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
    if (novo <= 0)
      throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão.\nTGFCAB - Nota Fiscal."));
    // The copy keeps the NF-e fields, the batch and its receipt, so that its
    // result can be fetched later.
    for (auto it = copia.begin(); it != copia.end(); ++it) {
      const QString k = it.key().toUpper();
      if (k == QLatin1String("NUNOTA")) *it = novo;
      else if (k == QLatin1String("CODTIPOPER")) *it = alvo;
      else if (k == QLatin1String("DHTIPOPER")) *it = os::ToQDateTime(VersaoTOPDestino);
      else if (k == QLatin1String("STATUSNFE")) *it = QStringLiteral("P");
      else if (k == QLatin1String("DTALTER")) *it = os::ToQDateTime(agora);
      else if (k == QLatin1String("CODUSU")) *it = dm_.CodUsuLogado;
    }
    InsereCopia(c, QStringLiteral("TGFCAB"), copia);
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 0, DANFE = NULL, NUMALEATORIO = NULL, NULOTENFE = NULL, "
                             "TPEMISNFE = NULL, CHAVENFE = NULL, NUMPROTOC = NULL, STATUSNFE = NULL, DHPROTOC = NULL, "
                             "STATUSNOTA = 'A', DTALTER = :DTALTER, CODUSU = :CODUSU WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("DTALTER"), conv::DataHora(agora)},
               {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    // The items the note loading took (positive sequences), without stock.
    for (nfe_.queTGFITE->First(); !nfe_.queTGFITE->Eof(); nfe_.queTGFITE->Next()) {
      const qint64 seq = nfe_.queTGFITE->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
      if (seq <= 0) continue;
      QVariantMap item = conv::Linha(c, QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"),
                                     {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQ"), conv::Int(seq)}});
      for (auto it = item.begin(); it != item.end(); ++it) {
        const QString k = it.key().toUpper();
        if (k == QLatin1String("NUNOTA")) *it = novo;
        else if (k == QLatin1String("ATUALESTOQUE")) *it = 0;
      }
      InsereCopia(c, QStringLiteral("TGFITE"), item);
      if (conv::Texto(copia, "TIPMOV") == QLatin1String("T")) {
        const QVariant local = c.SelectValue(
            QStringLiteral("SELECT CODLOCALORIG FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"),
            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQ"), conv::Int(-seq)}});
        c.ExecSQL(QStringLiteral("UPDATE TGFITE SET ATUALESTOQUE = 0, CODLOCALORIG = :LOCAL WHERE NUNOTA = :NUNOTA AND "
                                 "SEQUENCIA = :SEQ"),
                  {{QStringLiteral("LOCAL"), {local, db::FieldType::Integer}},
                   {QStringLiteral("NUNOTA"), conv::Int(novo)},
                   {QStringLiteral("SEQ"), conv::Int(-seq)}});
      }
    }
  }
  t.Commit();
}
