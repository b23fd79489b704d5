// The published program version: public, the program asks before anyone logs in.
#include "http_helpers.h"
#include "server_context.h"

void registerSettingsRoutes(httplib::Server &server, ServerContext &ctx)
{
    // The handler takes no database lock and checks no admin; it only reads options, so it answers
    // without a token. When the control endpoint is enabled, apiRoute may still intercept the
    // request first.
    server.Get("/api/v1/settings/card-printer-version",
               apiRoute(ctx, [&ctx](const httplib::Request &, httplib::Response &res) {
                   sendJson(res, 200,
                            QJsonObject{{QStringLiteral("version"), ctx.options.publishedVersion},
                                        {QStringLiteral("release_notes"), ctx.options.releaseNotes},
                                        {QStringLiteral("download_url"), ctx.options.downloadUrl}});
               }));
}
