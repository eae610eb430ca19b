/*
 * Converts a printer's day lines into type-60 records and imports files of such records as Z
 * reductions. Both directions rest on fixed columns: after the three-character type come the date
 * (8) and the serial (20), which the import uses to filter, sort and group. The import keeps one
 * printer's lines, sorts them, cuts them into groups that each open with a 60M, and passes each
 * group to the Z-reduction module unless the database already holds that reduction complete.
 */
#include "pos/paf/registros60.h"

#include <QFileInfo>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/linhaFixa.h"
#include "platform/db/Connection.h"
#include "platform/os/Codec.h"
#include "pos/paf/dmReducaoZ.h"

namespace registros60 {

// posicao counts from 1, as the column numbers in this file do, while mid counts from 0.
QString Trecho(const QString& linha, int posicao, int tamanho) {
  return TLinhaFixa::CampoTexto(linha.mid(posicao - 1, tamanho), tamanho);
}

}  // namespace registros60

using namespace registros60;

QStringList paf::ConverteDadosSintegra(const QStringList& fonte) {
  struct Total {
    const char* codigo;
    int posicao;
  };
  // Six totals of 12 characters each, back to back: 108 + 6 * 12 = 180, which is where the
  // per-rate entries begin.
  static const Total kTotais[] = {{"CANC", 108}, {"DESC", 120}, {"F   ", 132},
                                  {"I   ", 144}, {"N   ", 156}, {"ISS ", 168}};
  QStringList registros;
  for (const QString& l : fonte) {
    if (l.trimmed().isEmpty()) continue;
    registros << TLinhaFixa(QStringLiteral("60M"))
                     .Texto(Trecho(l, 1, 31), 31)
                     .Texto(QStringLiteral("2D"), 2)
                     .Zeros(12)
                     .Texto(Trecho(l, 32, 6), 6)
                     .Texto(Trecho(l, 41, 3), 3)
                     .Texto(Trecho(l, 76, 16), 16)
                     .Texto(Trecho(l, 44, 16), 16)
                     .Brancos(37)
                     .Linha();
    auto analitico = [&](const QString& codigo, const QString& valor) {
      // Zero totals get no 60A record; text that is not a number also converts to 0 and is
      // skipped.
      if (valor.trimmed().toLongLong() == 0) return;
      registros << TLinhaFixa(QStringLiteral("60A"))
                       .Texto(Trecho(l, 1, 28), 28)
                       .Texto(codigo, 4)
                       .TextoEsquerda(valor.trimmed(), 12, QLatin1Char('0'))
                       .Brancos(79)
                       .Linha();
    };
    for (const Total& t : kTotais) analitico(QString::fromLatin1(t.codigo), Trecho(l, t.posicao, 12));
    // Each entry is a 4-character rate and a 12-character value, and must fit whole: a line of 195
    // characters holds one (180 to 195), one of 194 none. The first blank rate ends the list.
    for (int p = 180; p + 15 <= l.size(); p += 16) {
      const QString aliquota = l.mid(p - 1, 4);
      if (aliquota.trimmed().isEmpty()) break;
      analitico(aliquota, l.mid(p + 3, 12));
    }
  }
  return registros;
}

QString paf::SerieRegistro60(const QString& linha) { return linha.mid(11, 20).trimmed(); }

QStringList paf::TImportacao60::Relatorio() const {
  QStringList linhas;
  for (const TDiaImportado& d : dias) {
    QString situacao;
    // Tested first because a skipped day was never captured and its resultado still has the
    // default value.
    if (d.completo)
      situacao = QStringLiteral("já importado");
    else if (d.resultado.Ok())
      situacao = QStringLiteral("importado");
    else
      situacao = QStringLiteral("não importado: ") + d.resultado.mensagem;
    linhas << QStringLiteral("%1 (Redução Z %2): %3").arg(d.dia.toString(QStringLiteral("dd/MM/yyyy"))).arg(d.contZ).arg(situacao);
  }
  return linhas;
}

paf::TImportacao60 paf::ImportaRegistros60(TDmTSI& dm, const QString& arquivo) {
  TImportacao60 r;
  QList<QString> linhas;
  for (const QString& l : os::ReadTextLines(arquivo)) {
    // 31 characters are the least that contain the whole serial.
    if (!l.startsWith(QLatin1String("60")) || l.size() < 31) continue;
    const QChar tipo = l.at(2);
    if (tipo != u'M' && tipo != u'A') continue;
    if (r.serie.isEmpty() && tipo == u'M') r.serie = SerieRegistro60(l);
    linhas << l;
  }
  if (r.serie.isEmpty()) return r;
  // Filtered only now, because 60A lines may come before the first 60M, when the serial is not yet
  // known.
  linhas.erase(std::remove_if(linhas.begin(), linhas.end(), [&](const QString& l) { return SerieRegistro60(l) != r.serie; }),
               linhas.end());
  // Newest day first; within a day the master record before its analytic
  // records, which keep their order.
  std::stable_sort(linhas.begin(), linhas.end(), [](const QString& a, const QString& b) {
    // The dates are written year first, so comparing the text compares the days: "20240201" >
    // "20240131".
    const QString da = a.mid(3, 8), db = b.mid(3, 8);
    if (da != db) return da > db;
    return a.at(2) == u'M' && b.at(2) != u'M';
  });

  TdmReducaoZ& z = RegistroDmReducaoZ::Instancia();
  const QString pasta = QFileInfo(arquivo).absolutePath() + QLatin1Char('/');
  // The serial is not empty here, thanks to the early return above, so its first character can be
  // read.
  const QString prefixo = r.serie.left(2).at(0).isDigit() ? QStringLiteral("BE") : r.serie.left(2);
  auto captura = [&](const QStringList& grupo) {
    // The first call comes with an empty group, and 60A lines ahead of any 60M form a group
    // without a master; both are dropped.
    if (grupo.isEmpty() || !grupo.first().startsWith(QLatin1String("60M"))) return;
    const QString mestre = grupo.first();
    TDiaImportado dia;
    dia.dia = DataAAAAMMDD(mestre.mid(3, 8));
    dia.contZ = mestre.mid(48, 6).toInt();
    const int cooFinal = mestre.mid(42, 6).toInt();
    // The query below reads z.codMaq, so the printer has to be located first.
    z.LocalizaECF(r.serie);
    const QVariant fim = dm.dba.SelectValue(
        QStringLiteral("SELECT CONTFIM FROM TGFECF WHERE CODMAQ = :CODMAQ AND CONTZ = :CONTZ"),
        {{QStringLiteral("CODMAQ"), {z.codMaq, db::FieldType::Integer}}, {QStringLiteral("CONTZ"), {dia.contZ, db::FieldType::Integer}}});
    // Complete means the stored final counter equals the one in the record. Requiring it above 0
    // keeps a record with zeros there, as ConverteDadosSintegra writes, from matching an empty
    // CONTFIM.
    if (fim.isValid() && fim.toInt() > 0 && fim.toInt() == cooFinal) {
      dia.completo = true;
    } else {
      const QString eletronico = z.NomeArquivoEletronico(pasta, prefixo, dia.dia.toString(QStringLiteral("dd/MM/yyyy")), r.serie);
      dia.resultado = z.CapturaReducaoZ(grupo, eletronico, false);
    }
    r.dias << dia;
  };
  QStringList grupo;
  for (const QString& l : linhas) {
    if (l.at(2) == u'M') {
      // A new master closes the group before it; the last group has no successor and is closed
      // after the loop.
      captura(grupo);
      grupo.clear();
      const int contZ = l.mid(48, 6).toInt();
      r.contZInicial = qMin(r.contZInicial, contZ);
      r.contZFinal = qMax(r.contZFinal, contZ);
    }
    grupo << l;
  }
  captura(grupo);
  return r;
}
