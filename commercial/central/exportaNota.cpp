#include "commercial/central/exportaNota.h"

#include <QRegularExpression>

#include "base/conversoes.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {
namespace exportaNota {

conv::Binds Um(const char* nome, const QVariant& v) {
  return {{QString::fromLatin1(nome), {v, v.typeId() == QMetaType::QString ? db::FieldType::String : db::FieldType::Integer}}};
}

}  // namespace exportaNota
}  // namespace

using exportaNota::Um;

bool TExportaNota::ParametroSecreto(const QString& chave) {
  static const QRegularExpression segredo(QStringLiteral("SENHA|PASSWORD|PASSWD|SECRET|TOKEN|CHAVEPRIV"),
                                          QRegularExpression::CaseInsensitiveOption);
  return segredo.match(chave).hasMatch();
}

bool TExportaNota::Nova(const QString& campo, const QString& valor) {
  const QString k = campo + QLatin1Char('=') + valor;
  if (memoria_.contains(k)) return false;
  memoria_.insert(k);
  return true;
}

void TExportaNota::EscreveTabela(const QString& sql, const QList<QPair<QString, db::BoundValue>>& binds,
                                 const QString& tabela) {
  db::Query q(nullptr, &c_);
  q.SQL = {sql};
  for (const auto& [nome, v] : binds) q.ParamByName(nome).SetValue(v.value);
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    exportacao::TBloco b{tabela, {}};
    for (int i = 0; i < q.FieldCount(); ++i) {
      db::Field& f = q.Fields(i);
      if (f.IsNull()) continue;
      if (tabela == QLatin1String("TSIPAR") && f.FieldName().compare(QLatin1String("CHAVE"), Qt::CaseInsensitive) == 0 &&
          ParametroSecreto(f.AsString())) {
        b.Campos.clear();
        b.Tabela.clear();
        break;
      }
      b.Campos.append({f.FieldName().toUpper(), exportacao::TextoValor(f.Value(), f.DataType())});
    }
    if (!b.Tabela.isEmpty()) blocos_.append(b);
  }
}

QList<exportacao::TBloco> TExportaNota::ExportaNotas(const QList<qint64>& notas) {
  blocos_.clear();
  memoria_.clear();
  estados_.clear();
  for (qint64 n : notas) ExportaDependencias(n);
  ExportaTabelasGerais();
  return blocos_;
}

void TExportaNota::ExportaEmpresa(qint64 codEmp) {
  if (codEmp == 0) return;
  EscreveTabela(QStringLiteral("SELECT * FROM TGFEMP WHERE CODEMP = :C"), Um("C", codEmp), QStringLiteral("TGFEMP"));
  EscreveTabela(QStringLiteral("SELECT * FROM TSIEMP WHERE CODEMP = :C"), Um("C", codEmp), QStringLiteral("TSIEMP"));
  const QVariantMap e = conv::Linha(c_, QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :C"), Um("C", codEmp));
  ExportaCidade(conv::Inteiro(e, "CODCID"));
}

void TExportaNota::ExportaCidade(qint64 codCid) {
  if (codCid == 0 || !Nova(QStringLiteral("CODCID"), QString::number(codCid))) return;
  EscreveTabela(QStringLiteral("SELECT * FROM TSICID WHERE CODCID = :C"), Um("C", codCid), QStringLiteral("TSICID"));
  const qint64 uf =
      conv::Inteiro(conv::Linha(c_, QStringLiteral("SELECT UF FROM TSICID WHERE CODCID = :C"), Um("C", codCid)), "UF");
  if (uf == 0 || !Nova(QStringLiteral("CODUFS"), QString::number(uf))) return;
  EscreveTabela(QStringLiteral("SELECT * FROM TSIUFS WHERE CODUF = :C"), Um("C", uf), QStringLiteral("TSIUFS"));
  estados_ << uf;
}

void TExportaNota::ExportaParceiro(qint64 codParc, bool principal) {
  if (codParc == 0 || !Nova(QStringLiteral("CODPARC"), QString::number(codParc))) return;
  EscreveTabela(QStringLiteral("SELECT * FROM TGFPAR WHERE CODPARC = :C"), Um("C", codParc), QStringLiteral("TGFPAR"));
  const QVariantMap p =
      conv::Linha(c_, QStringLiteral("SELECT CODCID, CODPARCMATRIZ FROM TGFPAR WHERE CODPARC = :C"), Um("C", codParc));
  ExportaCidade(conv::Inteiro(p, "CODCID"));
  const qint64 matriz = conv::Inteiro(p, "CODPARCMATRIZ");
  if (principal && matriz != 0 && matriz != codParc) ExportaParceiro(matriz, false);
}

void TExportaNota::ExportaVolume(const QString& codVol) {
  if (codVol.trimmed().isEmpty() || !Nova(QStringLiteral("CODVOL"), codVol)) return;
  EscreveTabela(QStringLiteral("SELECT * FROM TGFVOL WHERE CODVOL = :C"), Um("C", codVol), QStringLiteral("TGFVOL"));
}

void TExportaNota::ExportaDependencias(qint64 nuNota) {
  const conv::Binds nota = conv::Nota(nuNota);
  EscreveTabela(QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA"), nota, QStringLiteral("TGFCAB"));
  const QVariantMap cab = conv::Linha(c_, QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA"), nota);
  if (cab.isEmpty()) return;
  const qint64 codEmp = conv::Inteiro(cab, "CODEMP");
  ExportaEmpresa(codEmp);
  const qint64 negoc = conv::Inteiro(cab, "CODEMPNEGOC");
  if (negoc != 0 && negoc != codEmp) ExportaEmpresa(negoc);
  empresaNota_ = codEmp;
  // Operation and negotiation types by their version.
  const QVariant dhTop = cab.value(QStringLiteral("DHTIPOPER")), dhTpv = cab.value(QStringLiteral("DHTIPVENDA"));
  const qint64 top = conv::Inteiro(cab, "CODTIPOPER"), tpv = conv::Inteiro(cab, "CODTIPVENDA");
  if (Nova(QStringLiteral("CODTIPOPER"), QString::number(top) + QLatin1Char('-') + dhTop.toString())) {
    EscreveTabela(QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :C AND DHALTER = :DH"),
                  {{QStringLiteral("C"), conv::Int(top)}, {QStringLiteral("DH"), {dhTop, db::FieldType::DateTime}}},
                  QStringLiteral("TGFTOP"));
    EscreveTabela(QStringLiteral("SELECT * FROM TGFCTB WHERE CODTIPOPER = :C"), Um("C", top), QStringLiteral("TGFCTB"));
    EscreveTabela(QStringLiteral("SELECT * FROM TGFREP WHERE CODTIPOPER = :C"), Um("C", top), QStringLiteral("TGFREP"));
  }
  if (Nova(QStringLiteral("CODTIPVENDA"), QString::number(tpv) + QLatin1Char('-') + dhTpv.toString())) {
    EscreveTabela(QStringLiteral("SELECT * FROM TGFTPV WHERE CODTIPVENDA = :C AND DHALTER = :DH"),
                  {{QStringLiteral("C"), conv::Int(tpv)}, {QStringLiteral("DH"), {dhTpv, db::FieldType::DateTime}}},
                  QStringLiteral("TGFTPV"));
    EscreveTabela(QStringLiteral("SELECT * FROM TGFPPG WHERE CODTIPVENDA = :C"), Um("C", tpv), QStringLiteral("TGFPPG"));
  }
  const qint64 parc = conv::Inteiro(cab, "CODPARC");
  if (parc != 0) {
    ExportaParceiro(parc, true);
    EscreveTabela(QStringLiteral("SELECT * FROM TGFCPL WHERE CODPARC = :C"), Um("C", parc), QStringLiteral("TGFCPL"));
    const QVariantMap cpl = conv::Linha(
        c_, QStringLiteral("SELECT CODCIDENTREGA, CODCIDRECEB FROM TGFCPL WHERE CODPARC = :C"), Um("C", parc));
    ExportaCidade(conv::Inteiro(cpl, "CODCIDENTREGA"));
    ExportaCidade(conv::Inteiro(cpl, "CODCIDRECEB"));
  }
  for (const char* papel : {"CODPARCTRANSP", "CODPARCDEST", "CODPARCREMETENTE", "CODPARCCONSIGNATARIO", "CODPARCREDESPACHO"})
    ExportaParceiro(conv::Inteiro(cab, papel), false);
  EscreveTabela(QStringLiteral("SELECT * FROM TGFVAR WHERE NUNOTA = :NUNOTA OR NUNOTAORIG = :NUNOTA2"),
                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("NUNOTA2"), conv::Int(nuNota)}},
                QStringLiteral("TGFVAR"));
  EscreveTabela(QStringLiteral("SELECT * FROM TGFFIN WHERE NUNOTA = :NUNOTA"), nota, QStringLiteral("TGFFIN"));
  EscreveTabela(QStringLiteral("SELECT * FROM TGMTRA WHERE NUNOTA = :NUNOTA"), nota, QStringLiteral("TGMTRA"));
  const QList<QVariantMap> itens =
      conv::Linhas(c_, QStringLiteral("SELECT SEQUENCIA, CODPROD, CODVOL, CODOBSPADRAO FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                      " ORDER BY SEQUENCIA"),
                   nota);
  for (const QVariantMap& it : itens) {
    const qint64 seq = conv::Inteiro(it, "SEQUENCIA"), prod = conv::Inteiro(it, "CODPROD");
    EscreveTabela(QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :S"),
                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("S"), conv::Int(seq)}},
                  QStringLiteral("TGFITE"));
    const QVariantMap pro = conv::Linha(
        c_, QStringLiteral("SELECT CODIPI, CODGRUPOPROD, CODVOL, CODVOLCOMPRA FROM TGFPRO WHERE CODPROD = :C"),
        Um("C", prod));
    if (Nova(QStringLiteral("CODPROD"), QString::number(prod))) {
      EscreveTabela(QStringLiteral("SELECT * FROM TGFPRO WHERE CODPROD = :C"), Um("C", prod), QStringLiteral("TGFPRO"));
      const qint64 ipi = conv::Inteiro(pro, "CODIPI"), grupo = conv::Inteiro(pro, "CODGRUPOPROD");
      if (ipi != 0 && Nova(QStringLiteral("CODIPI"), QString::number(ipi)))
        EscreveTabela(QStringLiteral("SELECT * FROM TGFIPI WHERE CODIPI = :C"), Um("C", ipi), QStringLiteral("TGFIPI"));
      EscreveTabela(QStringLiteral("SELECT * FROM TGFPEM WHERE CODPROD = :C AND CODEMP = :E"),
                    {{QStringLiteral("C"), conv::Int(prod)}, {QStringLiteral("E"), conv::Int(empresaNota_)}},
                    QStringLiteral("TGFPEM"));
      if (Nova(QStringLiteral("CODGRUPOPROD"), QString::number(grupo))) {
        EscreveTabela(QStringLiteral("SELECT * FROM TGFGRU WHERE CODGRUPOPROD = :C"), Um("C", grupo), QStringLiteral("TGFGRU"));
        EscreveTabela(QStringLiteral("SELECT * FROM TGFGEM WHERE CODGRUPOPROD = :C AND CODEMP = :E"),
                      {{QStringLiteral("C"), conv::Int(grupo)}, {QStringLiteral("E"), conv::Int(empresaNota_)}},
                      QStringLiteral("TGFGEM"));
      }
      ExportaVolume(conv::Texto(pro, "CODVOL"));
      ExportaVolume(conv::Texto(pro, "CODVOLCOMPRA"));
    }
    const QString volItem = conv::Texto(it, "CODVOL");
    if (!volItem.isEmpty() && volItem != conv::Texto(pro, "CODVOL")) {
      EscreveTabela(QStringLiteral("SELECT * FROM TGFVOA WHERE CODPROD = :C AND CODVOL = :V"),
                    {{QStringLiteral("C"), conv::Int(prod)}, {QStringLiteral("V"), conv::Txt(volItem)}},
                    QStringLiteral("TGFVOA"));
      ExportaVolume(volItem);
    }
    const qint64 obs = conv::Inteiro(it, "CODOBSPADRAO");
    if (obs != 0 && Nova(QStringLiteral("CODOBSPADRAO"), QString::number(obs)))
      EscreveTabela(QStringLiteral("SELECT * FROM TGFOBS WHERE CODOBSPADRAO = :C"), Um("C", obs), QStringLiteral("TGFOBS"));
  }
}

void TExportaNota::ExportaTabelasGerais() {
  if (!estados_.isEmpty()) {
    QStringList nomes;
    conv::Binds b;
    for (int i = 0; i < estados_.size(); ++i) {
      nomes << QStringLiteral(":U%1").arg(i);
      b.append({QStringLiteral("U%1").arg(i), conv::Int(estados_[i])});
    }
    // The same codes bound twice, under their own names for the destination.
    QStringList destino;
    for (int i = 0; i < estados_.size(); ++i) {
      destino << QStringLiteral(":D%1").arg(i);
      b.append({QStringLiteral("D%1").arg(i), conv::Int(estados_[i])});
    }
    EscreveTabela(QStringLiteral("SELECT * FROM TGFICM WHERE UFORIG IN (") + nomes.join(QLatin1Char(',')) +
                      QStringLiteral(") OR UFDEST IN (") + destino.join(QLatin1Char(',')) + QStringLiteral(")"),
                  b, QStringLiteral("TGFICM"));
  }
  EscreveTabela(QStringLiteral("SELECT * FROM TGFNUM WHERE ARQUIVO NOT LIKE 'TG%' AND ARQUIVO NOT LIKE 'TSI%' AND "
                               "ARQUIVO NOT LIKE 'TFP%'  AND ARQUIVO NOT LIKE 'TC%' AND ARQUIVO NOT LIKE 'TJ%'"),
                {}, QStringLiteral("TGFNUM"));
  EscreveTabela(QStringLiteral("SELECT * FROM TGFMON"), {}, QStringLiteral("TGFMON"));
  EscreveTabela(QStringLiteral("SELECT * FROM TSIPAR"), {}, QStringLiteral("TSIPAR"));
}
