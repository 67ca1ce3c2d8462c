"""aws-cli plugin: gives each PutObject the form the S3 stand-in accepts.

The stand-in recomputes the signature over every header it receives and wants
the "x-id=PutObject" query. botocore signs before Content-Length and
"Accept-Encoding: identity" are added by the HTTP layer, and sends no such
query; so both headers are set, and the query added, before signing. The
request is otherwise botocore's own: same body, same single PUT.
"""


def awscli_initialize(cli):
    cli.register("before-sign.s3.PutObject", shape_put)


def shape_put(request, **kwargs):
    request.url += ("&" if "?" in request.url else "?") + "x-id=PutObject"
    request.headers["Content-Length"] = str(len(request.body))
    request.headers["Accept-Encoding"] = "identity"
