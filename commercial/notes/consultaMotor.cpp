#include "commercial/notes/consultaMotor.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"

QList<QVariantMap> LinhasConsulta(TDmTSI& dm, const QString& sql, const TBindsMotor& binds) {
  return conv::Linhas(dm.dba, sql, binds);
}

QVariantMap LinhaConsulta(TDmTSI& dm, const QString& sql, const TBindsMotor& binds) {
  const QList<QVariantMap> linhas = conv::Linhas(dm.dba, sql, binds, true);
  return linhas.isEmpty() ? QVariantMap() : linhas.first();
}

bool ReabreSeMudou(db::Query& q, QVariantList& ultimos, const QList<QPair<QString, QVariant>>& valores) {
  QVariantList atuais;
  for (const auto& v : valores) atuais << v.second;
  if (!q.Active() || ultimos != atuais) {
    q.Close();
    for (const auto& v : valores) {
      db::Param& p = q.ParamByName(v.first);
      if (v.second.typeId() == QMetaType::QString)
        p.SetAsString(v.second.toString());
      else
        p.SetAsInteger(v.second.toLongLong());
    }
    q.Open();
    ultimos = atuais;
  } else {
    q.First();
  }
  return !q.Eof();
}

void GravaSemEventos(db::DataSet& ds, const char* campo, const std::function<void(db::Field&)>& grava) {
  db::Field& f = ds.FieldByName(QString::fromLatin1(campo));
  struct Restaura {
    db::Field& f;
    std::function<void(db::Field&)> change;
    std::function<void(const db::Field&, QString&, bool)> getText;
    std::function<void(db::Field&, const QString&)> setText;
    ~Restaura() {
      f.OnChange = std::move(change);
      f.OnGetText = std::move(getText);
      f.OnSetText = std::move(setText);
    }
  } r{f, std::move(f.OnChange), std::move(f.OnGetText), std::move(f.OnSetText)};
  f.OnChange = nullptr;
  f.OnGetText = nullptr;
  f.OnSetText = nullptr;
  grava(f);
}

TBindsMotor BindsMotor(const QList<QPair<QString, QVariant>>& valores) {
  TBindsMotor r;
  for (const auto& [nome, valor] : valores) {
    const bool texto = valor.typeId() == QMetaType::QString;
    r.append({nome, db::BoundValue{valor, texto ? db::FieldType::String : db::FieldType::Integer}});
  }
  return r;
}
